// Keeps the program to one running instance per user. The first start holds a lock file
// in a folder of the user's own (the runtime folder, or one made in the user's cache) and
// listens on a local socket beside it; a later start finds the lock taken and hands its
// folder (or nothing) to the first over that socket. When the user has no such folder,
// every start runs by itself.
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
    // With the lock and the socket in folder; an empty folder means no hand-over.
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    // The folder the lock and the socket are in (empty when there is none of the user's).
    const QString& Folder() const { return folder_; }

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

    QString folder_;
    QString lockPath_;
    QString serverName_;
    QLockFile lock_;
    QLocalServer server_;
};

}  // namespace qv
