#pragma once

#include <QString>

namespace kavimo {

// Something that can show a page: a web pane, or a recorder in tests.
class NavigationTarget {
public:
    virtual ~NavigationTarget() = default;
    virtual void navigate(const QString& address) = 0;
};

// True when the server answers the address with a final status 200 or 302.
// An address without "http://" gets it put in front; "https://" is probed as
// it stands.
bool IsUrlReachable(const QString& address);

// Shows the address when it is reachable, otherwise the fallback page.
void NavigateOrFallback(NavigationTarget& pane, const QString& address, const QString& fallback);

// As NavigateOrFallback, but asks a second time before giving up.
void NavigateWithRetry(NavigationTarget& pane, const QString& address, const QString& fallback);

} // namespace kavimo
