#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>

namespace kavimo {

// When the news popup comes: the main window's minute timer counts here.
// The popup is due at minute 3 and then every 360 minutes; a due minute is
// skipped while the sibling program's window is up or the page cannot be
// reached, and waits, minute by minute, while the player is full screen.
class SystemMsgSchedule {
  public:
    struct Checks {
        // A top-level window of the sibling program exists.
        std::function<bool()> siblingWindowExists;
        // The news page answers (a blocking probe, so asked only when due).
        std::function<bool()> pageReachable;
        std::function<bool()> isFullScreen;
    };
    enum class Tick { NotDue, SiblingRunning, Unreachable, Postponed, Show };

    static constexpr int kTimerIntervalMs = 60000;
    static constexpr std::int32_t kPeriodMinutes = 360;
    static constexpr std::int32_t kFirstMinute = 3;

    explicit SystemMsgSchedule(Checks checks);

    // One minute passed; Show means the popup is to load the page now.
    Tick TimerSystemMsgTimer();

    std::int32_t systemMsgMinutes() const { return m_minutes; }

  private:
    Checks m_checks;
    std::int32_t m_minutes = 0;
};

// True when the browser's location is the configured news page: letter case
// does not matter, and the configured address counts as the browser writes
// it ("http://" in front when it lacks a scheme, "/" for an empty path).
bool isNewsPageAddress(const QString& location, const QString& configured);

// Where the popup stands: hidden just below the screen, right-aligned to the
// work area, and where its slide starts and ends (just above the task bar).
struct SystemMsgPlacement {
    int left = 0;
    int hiddenTop = 0;
    int slideStartTop = 0;
    int slideEndTop = 0;
    // The slide moves 1 pixel a step: one step more than the popup is high.
    int slideSteps = 0;
};
SystemMsgPlacement placeSystemMsg(const QRect& screen, const QRect& workArea, QSize popup);

} // namespace kavimo
