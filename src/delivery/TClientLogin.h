#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QThread>
#include <cstdint>
#include <functional>

namespace kavimo {

// The short-lived worker that announces the client to the site. It holds
// copies of ClientId and SiteBaseUrl, starts at once, calls ClientLoginIn
// once, swallows any error and deletes itself when done (through the event
// loop of the thread that started it).
class TClientLogin : public QThread {
    Q_OBJECT
public:
    using LoginFunction = std::function<void(std::int32_t clientId, const QByteArray& siteBaseUrl)>;

    // Starts one; without a function it calls the engine's ClientLoginIn.
    static QPointer<TClientLogin> start(std::int32_t clientId, const QString& siteBaseUrl, LoginFunction login = {});

protected:
    void run() override;

private:
    TClientLogin(std::int32_t clientId, const QString& siteBaseUrl, LoginFunction login);

    const std::int32_t m_clientId;
    const QByteArray m_siteBaseUrl;
    const LoginFunction m_login;
};

} // namespace kavimo
