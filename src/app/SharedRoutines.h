#pragma once

#include <QString>
#include <functional>

class QSlider;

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

// The information box captioned "提示".
void ShowInfoMessage(const QString& text);

// The running program's file version, "a.b.c.d"; "0.0.0.0" without one.
QString GetVersionText();

// The build number of the running program's file version; 0 without one.
int GetEditionNumber();

// The process volume on a vertical 0..255 track bar (louder is higher); the
// bar's "tag" property keeps the level.
void LoadSystemVolume(QSlider& bar);

// "mm:ss", or "h:mm:ss" from one hour on.
QString FormatPlayTime(int seconds);

// Creates or empties the file; throws std::runtime_error when it cannot.
void CreateEmptyFile(const QString& path);

// True when the player control can be created.
bool IsFlashAvailable();
// The check behind IsFlashAvailable; the player module installs the real one.
void setPlayerControlCheck(std::function<bool()> check);

} // namespace kavimo
