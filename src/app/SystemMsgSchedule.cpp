/*
 * Decides minute by minute when the news popup is due, matches browser addresses against the
 * configured news page, and computes where the popup slides in. The checks are asked in a fixed
 * order, so the blocking reachability probe runs only on a due minute while no sibling window
 * exists.
 */
#include "app/SystemMsgSchedule.h"

#include <QUrl>
#include <utility>

namespace kavimo {
namespace {

bool ask(const std::function<bool()>& check) {
    // An unset check counts as false: a missing sibling or full-screen check never holds the popup
    // back, but a missing reachability check always does.
    return check && check();
}

QString asBrowserWritesIt(const QString& address) {
    QUrl url = QUrl::fromUserInput(address.trimmed());
    if (url.path().isEmpty() && !url.host().isEmpty())
        url.setPath(QStringLiteral("/"));
    return url.toString();
}

} // namespace

SystemMsgSchedule::SystemMsgSchedule(Checks checks) : m_checks(std::move(checks)) {}

SystemMsgSchedule::Tick SystemMsgSchedule::TimerSystemMsgTimer() {
    ++m_minutes;
    // Due at minute 3, then 363, 723 and so on; minutes 1, 2 and 4 return NotDue.
    if (m_minutes % kPeriodMinutes != kFirstMinute)
        return Tick::NotDue;
    if (ask(m_checks.siblingWindowExists))
        return Tick::SiblingRunning;
    if (!ask(m_checks.pageReachable))
        return Tick::Unreachable;
    if (ask(m_checks.isFullScreen)) {
        // Due again next minute, until full screen ends.
        --m_minutes;
        return Tick::Postponed;
    }
    return Tick::Show;
}

bool isNewsPageAddress(const QString& location, const QString& configured) {
    if (configured.trimmed().isEmpty())
        return false;
    // An exact match is tried first; both sides are normalized only when it fails.
    if (location.compare(configured, Qt::CaseInsensitive) == 0)
        return true;
    return asBrowserWritesIt(location).compare(asBrowserWritesIt(configured),
                                               Qt::CaseInsensitive) == 0;
}

SystemMsgPlacement placeSystemMsg(const QRect& screen, const QRect& workArea, QSize popup) {
    SystemMsgPlacement p;
    // The work area's right and bottom edges, which are its width and height
    // when it starts at the screen's corner.
    const int workRight = workArea.x() + workArea.width();
    const int workBottom = workArea.y() + workArea.height();
    p.left = workRight - popup.width();
    p.hiddenTop = screen.y() + screen.height();
    p.slideStartTop = workBottom;
    // Example: a 200-pixel popup above a work area ending at 1040 slides 201 steps, from top 1040
    // to 839.
    p.slideSteps = popup.height() + 1;
    p.slideEndTop = p.slideStartTop - p.slideSteps;
    return p;
}

} // namespace kavimo
