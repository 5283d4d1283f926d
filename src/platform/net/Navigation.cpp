/*
 * Decides whether an address answers over HTTP, then points a navigation target at it or at a
 * fallback page. Each call blocks on probeUrlStatus, and a std::exception from probing or
 * navigating is swallowed, which leaves the pane as it was.
 */
#include "platform/net/Navigation.h"

#include "platform/net/UrlProbe.h"

#include <stdexcept>

namespace kavimo {

bool IsUrlReachable(const QString& address) {
    QString url = address;
    const QString lower = address.toLower();
    if (!lower.startsWith(QLatin1String("https://")) && !lower.contains(QLatin1String("http://")))
        url = QStringLiteral("http://") + address;
    const long status = probeUrlStatus(url);
    return status == 200 || status == 302;
}

void NavigateOrFallback(NavigationTarget& pane, const QString& address, const QString& fallback) {
    try {
        pane.navigate(IsUrlReachable(address) ? address : fallback);
    } catch (const std::exception&) {
    }
}

void NavigateWithRetry(NavigationTarget& pane, const QString& address, const QString& fallback) {
    try {
        const bool reachable = IsUrlReachable(address) || IsUrlReachable(address);
        pane.navigate(reachable ? address : fallback);
    } catch (const std::exception&) {
    }
}

} // namespace kavimo
