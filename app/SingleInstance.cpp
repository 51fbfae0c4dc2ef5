// The hand-over is one framed message: a magic number and the folder as a QString. The
// first instance answers with one byte once it has dealt with it, so a later start
// returns only after the folder has arrived.
#include "app/SingleInstance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

constexpr quint32 kMagic = 0x51564831;  // "QVH1"
constexpr char kDone = '\x01';
// A later start may come while the first one is still building its window.
constexpr int kConnectMs = 10000;
constexpr int kAnswerMs = 10000;

// A folder that belongs to this user alone: a real folder (no link), owned by the user,
// that nobody else may enter.
bool PrivateFolder(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Where the lock and the socket live: the user's runtime folder, or else a folder of the
// user's cache made for them. Never a shared folder such as /tmp, where another user could
// put a lock or a socket first. Empty when there is no such folder.
QString InstanceFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')) && PrivateFolder(runtime))
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {};
    const QString own = cache + QStringLiteral("/quorvane-instance");
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return PrivateFolder(own) ? own : QString();
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(InstanceFolder(), parent) {}

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent),
      folder_(folder),
      lockPath_(folder + QStringLiteral("/quorvane.lock")),
      serverName_(folder + QStringLiteral("/quorvane.socket")),
      lock_(lockPath_) {
    // The lock is never stale by age; a lock left by a process that died is taken over.
    lock_.setStaleLockTime(0);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this,
                    [this, socket] { ReadHandOver(socket); });
            ReadHandOver(socket);
        }
    });
}

bool SingleInstance::TryBecomeFirst() {
    // Without a folder of its own every start runs by itself.
    return folder_.isEmpty() || lock_.tryLock(0);
}

bool SingleInstance::Listen() {
    if (folder_.isEmpty())
        return false;
    // A socket file left by an instance that died would block the name.
    QLocalServer::removeServer(serverName_);
    return server_.listen(serverName_);
}

void SingleInstance::ReadHandOver(QLocalSocket* socket) {
    QDataStream in(socket);
    in.startTransaction();
    quint32 magic = 0;
    QString folder;
    in >> magic >> folder;
    if (!in.commitTransaction())
        return;  // the rest has yet to arrive
    if (magic == kMagic)
        emit Received(folder);
    socket->write(&kDone, 1);
    socket->flush();
    socket->disconnectFromServer();
}

bool SingleInstance::HandOver(const QString& folder) {
    QLocalSocket socket;
    const QDeadlineTimer deadline(kConnectMs);
    for (;;) {
        socket.connectToServer(serverName_);
        if (socket.waitForConnected(500))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << kMagic << folder;
    socket.write(message);
    if (!socket.waitForBytesWritten(kAnswerMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kAnswerMs))
            return false;
    }
    return true;
}

}  // namespace qv
