#include "delivery/TClientLogin.h"

#include "kavimoreta.h"

#include <memory>

namespace kavimo {

TClientLogin::TClientLogin(std::int32_t clientId, const QString& siteBaseUrl, LoginFunction login)
    : m_clientId(clientId), m_siteBaseUrl(siteBaseUrl.toUtf8()), m_login(std::move(login))
{
}

std::unique_ptr<TClientLogin> TClientLogin::start(std::int32_t clientId, const QString& siteBaseUrl,
                                                  LoginFunction login)
{
    std::unique_ptr<TClientLogin> thread(new TClientLogin(clientId, siteBaseUrl, std::move(login)));
    thread->QThread::start();
    return thread;
}

TClientLogin::~TClientLogin()
{
    // A login not yet begun is skipped; one under way ends at the engine's
    // shut-down or at its own time-out.
    requestInterruption();
    wait();
}

void TClientLogin::run()
{
    if (isInterruptionRequested())
        return;
    try {
        if (m_login)
            m_login(m_clientId, m_siteBaseUrl);
        else
            ClientLoginIn(m_clientId, m_siteBaseUrl.constData());
    } catch (...) {
        // A failed login changes nothing; the next start tries again.
    }
}

} // namespace kavimo
