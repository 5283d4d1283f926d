// The play list walks the programmes of the current folder in the tree.
#include "playback/PlayList.h"

#include "PlaybackFakes.h"
#include "TempTree.h"
#include "catalog/CatalogModel.h"
#include "catalog/CatalogNavigator.h"
#include "platform/IniProfile.h"

#include <gtest/gtest.h>

using namespace kavimo;
using namespace kavimo::test;
using catalog::CatalogModel;
using catalog::CatalogNavigator;

namespace {

struct FakeModeView : PlayModeView {
    QStringList calls;
    void setPlayModeGlyph(int index) override { calls << "glyph " + QString::number(index); }
    void checkPlayModeItem(int index) override { calls << "check " + QString::number(index); }
};

ContentItemPtr item(const char* id, const char* type) {
    auto i = std::make_shared<ContentItem>();
    i->id = id;
    i->type = type;
    return i;
}

// Node indexes, depth first:
//  0 F1 folder: 1 a, 2 b, 3 sub folder (4 s), 5 c
//  6 F2 folder: 7 r
//  8 F3 folder: 9 x, 10 y
// 11 t (top-level programme), 12 empty folder, 13 u (top-level programme)
class PlayListTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.write("Config/local.ini", "[Info]\n11=0\n");
        const int f1 = model.appendTopLevel("F1", item("100", "0"));
        model.appendChild(f1, "a", item("1", "4"));
        model.appendChild(f1, "b", item("2", "4"));
        const int sub = model.appendChild(f1, "sub", item("101", "0"));
        model.appendChild(sub, "s", item("4", "4"));
        model.appendChild(f1, "c", item("5", "4"));
        const int f2 = model.appendTopLevel("F2", item("102", "0"));
        model.appendChild(f2, "r", item("7", "1"));
        const int f3 = model.appendTopLevel("F3", item("103", "0"));
        model.appendChild(f3, "x", item("9", "2"));
        model.appendChild(f3, "y", item("10", "2"));
        model.appendTopLevel("t", item("11", "4"));
        model.appendTopLevel("empty", item("104", "0"));
        model.appendTopLevel("u", item("13", "4"));
        ASSERT_EQ(model.count(), 14);
    }

    // The node the click action started, by id ("" when none started).
    QString nextFrom(int node, const char* mode, bool automatic) {
        host.played.clear();
        navigator.setCurrentNodeIndex(node);
        list.setPlayMode(mode);
        list.playNext(automatic);
        return host.played.value(0);
    }

    TempTree tree;
    CatalogModel model;
    FakeHost host;
    CatalogNavigator navigator{model, host, tree.path("")};
    FakeSurface surface;
    FakeModeView view;
    PlayList list{model, navigator, host, surface, view, tree.path("Config/local.ini"), "0"};
};

TEST_F(PlayListTest, NextByModeSkipsFoldersAndWrapsRound) {
    struct Case {
        int from;
        const char* mode;
        bool automatic;
        const char* started;
    } cases[] = {
        {1, "0", true, "2"},  {2, "0", true, "5"}, // the sub-folder is passed over
        {5, "0", true, "1"},                       // loop: back to the first
        {5, "1", false, "1"}, {5, "2", false, "1"}, {5, "3", false, "1"}, // the button wraps
        {2, "1", true, "5"},  {2, "2", true, "2"},  {2, "9", true, "2"},  // others repeat
        {7, "0", true, "7"},                                              // alone in its folder
        {11, "0", true, "13"}, {13, "0", true, "11"}, // top-level programmes form a run
        {4, "0", true, "4"},                          // alone in the sub-folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextFrom(c.from, c.mode, c.automatic), c.started)
            << "from " << c.from << " mode " << c.mode << " automatic " << c.automatic;
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(PlayListTest, RepeatStartsTheCurrentProgrammeEvenWhenAFolderIsSelected) {
    navigator.setCurrentNodeIndex(2);
    list.setPlayMode("2");
    model.select(3); // the child moved the selection to a folder with the keys
    list.playNext(true);
    EXPECT_EQ(host.played, QStringList{"2"});
    EXPECT_EQ(model.selected(), 2);
    EXPECT_FALSE(model.isExpanded(3));
}

TEST_F(PlayListTest, SequentialEndStopsTheTimerBeforeItsOnlyMessage) {
    surface.timerOn = true;
    bool timerOnAtMessage = true;
    host.onMessage = [&] { timerOnAtMessage = surface.timerOn; };
    EXPECT_EQ(nextFrom(5, "1", true), ""); // nothing starts
    EXPECT_EQ(host.messages, QStringList{"节目列表按顺序播放完成!"});
    EXPECT_FALSE(timerOnAtMessage);
}

TEST_F(PlayListTest, PreviousSkipsFoldersAndWrapsToTheLast) {
    const std::pair<int, const char*> cases[] = {{5, "2"}, {2, "1"}, {1, "5"}, {10, "9"},
                                                 {9, "10"}, {13, "11"}, {11, "13"}};
    for (const auto& [from, started] : cases) {
        host.played.clear();
        navigator.setCurrentNodeIndex(from);
        list.btnPreClick();
        EXPECT_EQ(host.played.value(0), started) << "from " << from;
    }
}

TEST_F(PlayListTest, RandomNeverRepeatsAndReachesEveryOtherProgramme) {
    list.setPlayMode("3");
    // The draw picks a place among the programmes other than the current one.
    int drawn = 0;
    list.setRandomDraw([&](int lowest, int highest) {
        EXPECT_EQ(lowest, 0);
        EXPECT_EQ(highest, 1); // a, b, c: two others
        return drawn;
    });
    for (drawn = 0; drawn <= 1; ++drawn) {
        navigator.setCurrentNodeIndex(2); // b
        host.played.clear();
        list.playNext(true);
        EXPECT_EQ(host.played.value(0), drawn == 0 ? "1" : "5");
    }
    for (drawn = 0; drawn <= 1; ++drawn) {
        navigator.setCurrentNodeIndex(5); // c, the last: both others reachable
        host.played.clear();
        list.playNext(true);
        EXPECT_EQ(host.played.value(0), drawn == 0 ? "1" : "2");
    }
}

TEST_F(PlayListTest, RandomWithOneOrTwoProgrammes) {
    list.setPlayMode("3");
    list.setRandomDraw([](int lowest, int) { return lowest; });
    EXPECT_EQ(nextFrom(7, "3", true), "7"); // alone: again
    EXPECT_EQ(nextFrom(9, "3", true), "10"); // two: they alternate
    EXPECT_EQ(nextFrom(10, "3", true), "9");
}

TEST_F(PlayListTest, RandomDrawIsUniformOverTheOthers) {
    list.setPlayMode("3"); // the real generator
    QMap<QString, int> seen;
    for (int i = 0; i < 200; ++i) {
        navigator.setCurrentNodeIndex(1);
        host.played.clear();
        list.playNext(true);
        ++seen[host.played.value(0)];
    }
    EXPECT_EQ(seen.value("1"), 0);
    // Each of the two others about 100 times; 50 is far outside chance.
    EXPECT_GT(seen.value("2"), 50);
    EXPECT_GT(seen.value("5"), 50);
}

TEST_F(PlayListTest, NothingHappensOutsideTheTree) {
    navigator.setCurrentNodeIndex(14);
    list.playNext(false);
    list.playPrevious();
    CatalogModel empty;
    CatalogNavigator none(empty, host, tree.path(""));
    PlayList emptyList(empty, none, host, surface, view, tree.path("Config/local.ini"), "0");
    emptyList.btnNextClick();
    emptyList.btnPreClick();
    EXPECT_TRUE(host.played.isEmpty());
}

TEST_F(PlayListTest, ModeIsStoredAndShown) {
    const QString ini = tree.path("Config/local.ini");
    struct Case {
        const char* mode;
        QStringList shown;
    } cases[] = {
        {"2", {"glyph -1", "glyph 2", "check 2"}},
        {"7", {"glyph -1", "glyph -1", "check 7"}}, // out of range: nothing checked
        {"x", {"glyph -1"}},                        // not a number: checks unchanged
    };
    for (const Case& c : cases) {
        view.calls.clear();
        list.setPlayMode(c.mode);
        EXPECT_EQ(view.calls, c.shown) << c.mode;
        EXPECT_EQ(readIniString(ini, "info", "11", ""), c.mode);
        EXPECT_EQ(list.playMode(), c.mode);
    }
}

} // namespace
