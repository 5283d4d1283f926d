#include "app/SystemMsgSchedule.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace kavimo;
using Tick = SystemMsgSchedule::Tick;

namespace {

// A run of minute ticks against a world that changes by minute: the minutes
// (1-based tick numbers) at which each condition holds.
struct World {
    std::set<int> sibling, unreachable, fullScreen;
};

struct Outcome {
    std::vector<int> shown; // ticks that showed the popup
    int probes = 0;         // blocking reachability probes made
};

Outcome run(const World& world, int ticks) {
    int now = 0;
    Outcome result;
    SystemMsgSchedule schedule({
        [&] { return world.sibling.count(now) > 0; },
        [&] {
            ++result.probes;
            return world.unreachable.count(now) == 0;
        },
        [&] { return world.fullScreen.count(now) > 0; },
    });
    for (now = 1; now <= ticks; ++now)
        if (schedule.TimerSystemMsgTimer() == Tick::Show)
            result.shown.push_back(now);
    return result;
}

std::set<int> range(int first, int last) {
    std::set<int> s;
    for (int i = first; i <= last; ++i)
        s.insert(i);
    return s;
}

} // namespace

TEST(SystemMsgSchedule, TicksThatShowThePopup) {
    const struct {
        const char* what;
        World world;
        std::vector<int> shown;
        int probes;
    } cases[] = {
        {"minute 3, then every 360", {}, {3, 363, 723, 1083}, 4},
        // Postponed minute by minute; the period then counts from the late
        // popup.
        {"full screen from minute 2 to 10", {{}, {}, range(2, 10)}, {11, 371, 731, 1091}, 12},
        {"full screen at 363 only", {{}, {}, {363}}, {3, 364, 724, 1084}, 5},
        {"sibling window at minute 3", {{3}, {}, {}}, {363, 723, 1083}, 3},
        {"sibling window all along", {range(1, 1100), {}, {}}, {}, 0},
        {"page down at minute 3", {{}, {3}, {}}, {363, 723, 1083}, 4},
        // The probe comes before the full-screen test: a page that is down
        // during full screen loses that trigger.
        {"page down while full screen", {{}, {3}, range(1, 10)}, {363, 723, 1083}, 4},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.world, 1100);
        EXPECT_EQ(r.shown, c.shown) << c.what;
        EXPECT_EQ(r.probes, c.probes) << c.what << ": probes only when due";
    }
}

TEST(SystemMsgSchedule, TickResultsAndCounter) {
    bool sibling = false, reachable = true, fullScreen = false;
    SystemMsgSchedule s(
        {[&] { return sibling; }, [&] { return reachable; }, [&] { return fullScreen; }});
    EXPECT_EQ(s.TimerSystemMsgTimer(), Tick::NotDue);
    EXPECT_EQ(s.TimerSystemMsgTimer(), Tick::NotDue);
    fullScreen = true;
    EXPECT_EQ(s.TimerSystemMsgTimer(), Tick::Postponed);
    EXPECT_EQ(s.systemMsgMinutes(), 2);
    sibling = true;
    EXPECT_EQ(s.TimerSystemMsgTimer(), Tick::SiblingRunning);
    EXPECT_EQ(s.systemMsgMinutes(), 3);
    for (int i = 0; i < 360; ++i)
        s.TimerSystemMsgTimer();
    EXPECT_EQ(s.systemMsgMinutes(), 363);

    SystemMsgSchedule unset({});
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(unset.TimerSystemMsgTimer(), Tick::Show) << "no probe, no popup";
}

TEST(SystemMsgSchedule, NewsPageAddressMatch) {
    const QString page = QStringLiteral("http://127.0.0.1:8080/Mini_Index.html");
    const struct {
        const char* location;
        const char* configured;
        bool match;
    } cases[] = {
        {"http://127.0.0.1:8080/mini_index.html", "HTTP://127.0.0.1:8080/MINI_INDEX.HTML", true},
        {"http://127.0.0.1:8080/Mini_Index.html", "http://127.0.0.1:8080/Mini_Index.html", true},
        // The browser completes an address without a scheme or path.
        {"http://news.example/mini_index.html", "news.example/mini_index.html", true},
        {"http://news.example/", "http://NEWS.example", true},
        // A redirect ends elsewhere: not the configured page.
        {"http://127.0.0.1:8080/moved.html", "http://127.0.0.1:8080/mini_index.html", false},
        {"http://127.0.0.1:8080/mini_index.html?x=1", "http://127.0.0.1:8080/mini_index.html",
         false},
        {"about:blank", "", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            isNewsPageAddress(QString::fromLatin1(c.location), QString::fromLatin1(c.configured)),
            c.match)
            << c.location << " vs " << c.configured;
}

TEST(SystemMsgSchedule, PlacementInTheLowerRightCorner) {
    const QSize popup(350, 300);
    const struct {
        QRect screen, work;
        int left, hidden, start, end;
    } cases[] = {
        // Task bar at the bottom, 40 pixels.
        {{0, 0, 1280, 900}, {0, 0, 1280, 860}, 930, 900, 860, 559},
        // Panel at the top and a dock on the right: the work area's edges.
        {{0, 0, 1280, 900}, {0, 30, 1200, 870}, 850, 900, 900, 599},
        // A primary screen that does not start at the origin.
        {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 2850, 1024, 1024, 723},
    };
    for (const auto& c : cases) {
        const SystemMsgPlacement p = placeSystemMsg(c.screen, c.work, popup);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.hiddenTop, c.hidden);
        EXPECT_EQ(p.slideStartTop, c.start);
        EXPECT_EQ(p.slideEndTop, c.end);
        EXPECT_EQ(p.slideSteps, 301);
    }
}
