#include "delivery/TClientLogin.h"

#include "kavimoreta.h"

#include <memory>

namespace kavimo {

TClientLogin::TClientLogin(std::int32_t clientId, const QString& siteBaseUrl, LoginFunction login)
    : m_clientId(clientId), m_siteBaseUrl(siteBaseUrl.toUtf8()), m_login(std::move(login))
{
}

QPointer<TClientLogin> TClientLogin::start(std::int32_t clientId, const QString& siteBaseUrl, LoginFunction login)
{
    std::unique_ptr<TClientLogin> thread(new TClientLogin(clientId, siteBaseUrl, std::move(login)));
    connect(thread.get(), &QThread::finished, thread.get(), &QObject::deleteLater);
    QPointer<TClientLogin> handle(thread.get());
    thread->QThread::start();
    // From here finished() owns it: deleteLater ends it after its run.
    thread.release();
    return handle;
}

void TClientLogin::run()
{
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
