#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace kavimo {

// One running copy per name and user: a lock file marks the running copy and
// a local socket lets a later copy ask it to come to the front.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process now holds the name. False when another copy
    // holds it.
    bool acquire();

    // From a second copy: asks the running copy to restore and raise its
    // window. Waits at most timeoutMs; false when nobody answered.
    bool askRunningCopyToRaise(int timeoutMs = 2000);

    // Folder of the lock and socket: $XDG_RUNTIME_DIR, else a private folder
    // under the temporary folder.
    static QString runtimeFolder();

signals:
    void raiseRequested();

private:
    void onNewConnection();

    QString m_name;
    QString m_lockPath;
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace kavimo
