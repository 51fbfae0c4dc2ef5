// Keeps the program to one running instance per user. The first start holds a lock file
// in the user's runtime folder and listens on a local socket beside it; a later start
// finds the lock taken and hands its folder (or nothing) to the first over that socket.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace qv {

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    explicit SingleInstance(QObject* parent = nullptr);

    // True when no other instance runs; this one then holds the lock while it lives.
    bool TryBecomeFirst();
    // Starts taking hand-overs (emitted as Received). Call once the main window exists.
    bool Listen();
    // Gives the folder (empty for none) to the running instance and waits until it has
    // taken it. False when no running instance answered.
    bool HandOver(const QString& folder);

  signals:
    // A later start asked to be brought forward, with its folder (empty when none).
    void Received(const QString& folder);

  private:
    void ReadHandOver(class QLocalSocket* socket);

    QString lockPath_;
    QString serverName_;
    QLockFile lock_;
    QLocalServer server_;
};

}  // namespace qv
