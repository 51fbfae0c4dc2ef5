// The hand-over is one framed message: a magic number and the folder as a QString. The
// first instance answers with one byte once it has dealt with it, so a later start
// returns only after the folder has arrived.
#include "app/SingleInstance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace qv {
namespace {

constexpr quint32 kMagic = 0x51564831;  // "QVH1"
constexpr char kDone = '\x01';
// A later start may come while the first one is still building its window.
constexpr int kConnectMs = 10000;
constexpr int kAnswerMs = 10000;

QString RuntimeDir() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent),
      lockPath_(RuntimeDir() + QStringLiteral("/quorvane.lock")),
      serverName_(RuntimeDir() + QStringLiteral("/quorvane.socket")),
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
    return lock_.tryLock(0);
}

bool SingleInstance::Listen() {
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
