#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <cstdint>
#include <functional>
#include <memory>

namespace kavimo {

// The short-lived worker that announces the client to the site. It holds
// copies of ClientId and SiteBaseUrl, starts at once, calls ClientLoginIn
// once and swallows any error. Its owner frees it; freeing it waits until the
// login has returned, which the engine's shut-down (UnInitkavimoreta) makes
// immediate and the login's own time-outs bound, so no login outlives the
// program's shut-down.
class TClientLogin : public QThread {
    Q_OBJECT
public:
    using LoginFunction = std::function<void(std::int32_t clientId, const QByteArray& siteBaseUrl)>;

    // Starts one; without a function it calls the engine's ClientLoginIn.
    static std::unique_ptr<TClientLogin> start(std::int32_t clientId, const QString& siteBaseUrl,
                                               LoginFunction login = {});
    ~TClientLogin() override;
    TClientLogin(const TClientLogin&) = delete;
    TClientLogin& operator=(const TClientLogin&) = delete;

protected:
    void run() override;

private:
    TClientLogin(std::int32_t clientId, const QString& siteBaseUrl, LoginFunction login);

    const std::int32_t m_clientId;
    const QByteArray m_siteBaseUrl;
    const LoginFunction m_login;
};

} // namespace kavimo
