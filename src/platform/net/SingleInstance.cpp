/*
 * Keeps one running copy per name and user. acquire() takes a lock file first and only then opens
 * a local socket server, so only the lock holder ever replaces the socket file. A later copy that
 * fails acquire() calls askRunningCopyToRaise(), which writes one "raise" line; the holder turns
 * that line into raiseRequested(). The lock and the server last as long as the object.
 */
#include "platform/net/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <unistd.h>

namespace kavimo {
namespace {
const QByteArray kRaiseMessage = "raise\n";
}

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), m_name(name) {
    const QString base = runtimeFolder() + QStringLiteral("/kavimo-") + name;
    m_lockPath = base + QStringLiteral(".lock");
    m_socketPath = base + QStringLiteral(".sock");
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    // Without a usable XDG_RUNTIME_DIR the folder is per user id, e.g. uid 1000 gives
    // "<temp>/kavimo-1000", and its permissions are limited to the owner.
    const QString folder = QDir::tempPath() + QStringLiteral("/kavimo-%1").arg(getuid());
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
    return folder;
}

bool SingleInstance::acquire() {
    auto lock = std::make_unique<QLockFile>(m_lockPath);
    // A lock left by a crashed copy is taken over (its process is gone).
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);

    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_socketPath); // a socket file left by a crash
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    m_server->listen(m_socketPath);
    return true;
}

bool SingleInstance::askRunningCopyToRaise(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The running copy may still be starting up and not listening yet.
    while (timer.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        // A refused connection fails at once, so tries repeat about every 50 ms. Once connected,
        // the call returns whatever the time, so it can overrun timeoutMs by up to 700 ms of
        // waiting.
        if (socket.waitForConnected(200)) {
            socket.write(kRaiseMessage);
            const bool sent = socket.waitForBytesWritten(500);
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only whole lines are read, and only a line that is exactly "raise\n" counts; other
            // lines are dropped. What stays unread is an unfinished line, and the socket is cut
            // once that passes 64 bytes.
            while (socket->canReadLine()) {
                if (socket->readLine() == kRaiseMessage)
                    emit raiseRequested();
            }
            // Nobody has reason to send much; drop a talker that does.
            if (socket->bytesAvailable() > 64)
                socket->abort();
        });
    }
}

} // namespace kavimo
