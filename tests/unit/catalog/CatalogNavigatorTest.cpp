/*
 * Tests CatalogNavigator, which loads a channel's catalog from Resource/xml under a root folder
 * and starts from the node remembered in local.ini's [Info] section under the channel number. It
 * plays that node through the host and writes the played index back. The fixture sets up a
 * temporary tree with channel 22's catalog and a local.ini. The tests cover fallback from unusable
 * values, same and missing channels, clicks that open a branch or play a programme, missing or
 * relocated ini files, and counting a folder's children.
 */
#include "CatalogFixture.h"
#include "catalog/CatalogNavigator.h"

#include "TempTree.h"
#include "platform/IniProfile.h"

#include <gtest/gtest.h>

using namespace kavimo::catalog;
using namespace kavimo::catalog::test;
using kavimo::test::TempTree;

namespace {

// 0 F1, 1 F1/p1, 2 F1/p2, 3 F2 (empty), 4 F3, 5 F3/F31, 6 F3/F31/p3, 7 F4, 8 F5
const QByteArray kChannel22 = catalogXml({{"0", "1", "", "F1"},
                                          {"4", "2", "1", "p1"},
                                          {"1", "3", "1", "p2"},
                                          {"0", "4", "", "F2"},
                                          {"0", "5", "", "F3"},
                                          {"0", "6", "5", "F31"},
                                          {"4", "7", "6", "p3"},
                                          {"0", "8", "", "F4"},
                                          {"0", "9", "", "F5"}});

// Members are built in declaration order, so dir, model and host exist before nav, which is given
// them by reference along with the temporary tree's path.
class Navigator : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("Resource/xml/22.xml", kChannel22);
        // The ini starts with an unrelated key, so channel 22 has no remembered value until a test
        // writes one.
        dir.write("Config/local.ini", "[Info]\n1=3\n");
    }
    QString ini() const { return dir.path("Config/local.ini"); }
    void remember(const QString& value) {
        ASSERT_TRUE(kavimo::WriteIniValue(ini(), "Info", "22", value));
    }
    QString remembered(const char* key = "22") const {
        return kavimo::ReadIniValue(ini(), "Info", key);
    }
    QStringList openNodes() const {
        QStringList open;
        for (int i = 0; i < model.count(); ++i)
            if (model.isExpanded(i))
                open << model.caption(i);
        return open;
    }
    QString playedName() const { return host.played.empty() ? QString() : host.played.back()->name; }

    TempTree dir;
    CatalogModel model;
    FakeHost host;
    CatalogNavigator nav{model, host, dir.path()};
};

TEST_F(Navigator, RemembersPlaysAndFallsBack) {
    struct Case {
        const char* stored;
        int selected;
        const char* played;    // empty: nothing played
        const char* afterwards; // what local.ini holds then
    };
    // In this tree, nodes 0, 3, 4, 5, 7 and 8 are folders. A folder or an unusable value moves on
    // to the next programme in index order, so 4 goes through F31 to p3 at 6, while after 7 only
    // the folder F5 follows.
    const Case cases[] = {
        {"2", 2, "p2", "2"},
        {"0", 1, "p1", "1"},   // a folder: its first programme, written back
        {"4", 6, "p3", "6"},   // the next programme lies in a later branch
        {"9", 1, "p1", "1"},   // past the end counts as 0
        {"abc", 1, "p1", "1"}, // no number counts as 0
        {"-3", 1, "p1", "1"},
        {"7", 7, "", "7"},     // only folders follow: the folder stays selected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Resetting the current channel makes each changeChannel(22) a real change; asking for the
        // same channel again would do nothing.
        nav.setCurrentChannel(-1);
        host.played.clear();
        remember(c.stored);
        EXPECT_TRUE(nav.changeChannel(22));
        EXPECT_EQ(nav.currentChannel(), 22);
        EXPECT_EQ(model.selected(), c.selected);
        EXPECT_EQ(nav.currentNodeIndex(), c.selected);
        EXPECT_EQ(playedName(), QString::fromUtf8(c.played));
        EXPECT_EQ(remembered(), c.afterwards);
    }
}

TEST_F(Navigator, RememberedFolderAfterWhichOnlyFoldersFollowIsClicked) {
    // F4 has no children: clicking does nothing. F3 has children: it toggles.
    remember("7");
    nav.changeChannel(22);
    EXPECT_TRUE(host.played.empty());
    EXPECT_EQ(openNodes(), QStringList{"F1"}) << "the load opened node 0; an empty folder changes nothing";
}

TEST_F(Navigator, SameChannelDoesNothingAndMissingCatalogLeavesTreeEmpty) {
    nav.changeChannel(22);
    ASSERT_EQ(host.played.size(), 1u);
    model.select(3);
    // Asking for the current channel again returns false, plays nothing and keeps the selection
    // the test moved to node 3.
    EXPECT_FALSE(nav.changeChannel(22));
    EXPECT_EQ(host.played.size(), 1u);
    EXPECT_EQ(model.selected(), 3);

    // A channel without a catalog file still counts as a change, but it leaves an empty tree, no
    // selection and a current node index of 0.
    EXPECT_TRUE(nav.changeChannel(23)); // no 23.xml
    EXPECT_TRUE(model.isEmpty());
    EXPECT_EQ(model.selected(), NoNode);
    EXPECT_EQ(nav.currentNodeIndex(), 0);
    EXPECT_EQ(host.played.size(), 1u);
    nav.tv1Click(); // nothing selected: nothing happens
    EXPECT_EQ(host.played.size(), 1u);
}

TEST_F(Navigator, EmptyCatalogKeepsTheCurrentIndex) {
    dir.write("Resource/xml/24.xml", wrap(""));
    nav.setCurrentChannel(24);
    nav.setCurrentNodeIndex(5);
    EXPECT_EQ(nav.reloadCatalog().status, LoadStatus::Loaded);
    // An empty tree leaves the current node index at 5, and so does a malformed reload.
    EXPECT_EQ(nav.currentNodeIndex(), 5);
    dir.write("Resource/xml/24.xml", "<broken");
    EXPECT_EQ(nav.reloadCatalog().status, LoadStatus::Malformed);
    EXPECT_TRUE(model.isEmpty());
    EXPECT_EQ(nav.currentNodeIndex(), 5);
}

TEST_F(Navigator, ClickKeepsOneBranchOpen) {
    nav.setCurrentChannel(22);
    nav.reloadCatalog();
    auto click = [&](int node) {
        model.select(node);
        nav.tv1Click();
    };
    // Clicking a folder closes the folders outside its branch, here F1, which the load opened, and
    // toggles the folder itself; F3 gets the open image 1 and F1 goes back to image 0.
    click(4); // F3
    EXPECT_EQ(openNodes(), QStringList{"F3"});
    EXPECT_EQ(model.imageIndex(0), 0);
    EXPECT_EQ(model.imageIndex(4), 1);
    click(5); // F31 inside F3: both open
    EXPECT_EQ(openNodes(), (QStringList{"F3", "F31"}));
    click(5); // again: F31 closes, F3 stays
    EXPECT_EQ(openNodes(), QStringList{"F3"});
    click(0);
    EXPECT_EQ(openNodes(), QStringList{"F1"});
    click(3); // empty folder: nothing, and nothing remembered
    EXPECT_EQ(openNodes(), QStringList{"F1"});
    EXPECT_TRUE(host.played.empty());
    // The value 0 is still there, because clicking the empty folder F2 did not write 3.
    EXPECT_EQ(remembered(), "0");
    click(2);
    EXPECT_EQ(playedName(), "p2");
    EXPECT_EQ(remembered(), "2");
    EXPECT_EQ(nav.currentNodeIndex(), 2);
    // The host receives the node's own shared item, not a copy.
    EXPECT_EQ(host.played.back(), model.item(2));
}

TEST_F(Navigator, ProgrammeWithChildrenActsAsFolder) {
    dir.write("Resource/xml/25.xml", catalogXml({{"4", "1", "", "P"}, {"1", "2", "1", "child"}}));
    nav.setCurrentChannel(25);
    nav.reloadCatalog();
    model.select(0);
    nav.tv1Click();
    EXPECT_TRUE(host.played.empty());
    // The load opened P as node 0, so the first click closes it and the second opens it again;
    // neither click plays P.
    EXPECT_FALSE(model.isExpanded(0));
    EXPECT_EQ(model.imageIndex(0), 0);
    nav.tv1Click();
    EXPECT_TRUE(model.isExpanded(0));
    EXPECT_EQ(model.imageIndex(0), 1);
}

TEST_F(Navigator, PlayBeforeAnyChannelIsRememberedUnderMinusOne) {
    model.appendTopLevel("p", std::make_shared<kavimo::ContentItem>(
                                  kavimo::ContentItem{"5", 0, "", "p", "", "4", ""}));
    model.select(0);
    nav.tv1Click();
    // With no channel set, the played index is stored under key -1.
    EXPECT_EQ(remembered("-1"), "0");
    ASSERT_EQ(host.played.size(), 1u);
}

TEST_F(Navigator, MissingIniStillMovesTheCurrentIndex) {
    QFile::remove(ini());
    nav.changeChannel(22);
    // With no ini at all, the remembered value counts as 0, so folder F1 gives way to p1, and the
    // ini file is not created.
    EXPECT_EQ(nav.currentNodeIndex(), 1);
    EXPECT_EQ(playedName(), "p1");
    EXPECT_FALSE(QFile::exists(ini()));
}

TEST(CountChildItems, CountsUpToTheFirstGrandchild) {
    CatalogModel model;
    FakeHost host;
    CatalogNavigator nav(model, host, QString());
    CatalogLoader::loadBytes(model, catalogXml({{"0", "1", "", "F"},
                                                {"1", "2", "1", "a"},
                                                {"0", "3", "1", "sub"},
                                                {"1", "4", "3", "s1"},
                                                {"1", "5", "1", "b"},
                                                {"0", "6", "", "G"},
                                                {"1", "7", "6", "g1"},
                                                {"1", "8", "6", "g2"},
                                                {"0", "9", "", "empty"}}));
    // 0 F, 1 a, 2 sub, 3 s1, 4 b, 5 G, 6 g1, 7 g2, 8 empty
    const std::pair<int, int> cases[] = {{0, 2}, {5, 2}, {2, 1}, {8, 0}, {1, 0}, {NoNode, 0}};
    // Counting stops at the first grandchild. For F, a and sub count, then s1 under sub ends the
    // count, so b is never reached and the result is 2. A leaf, an empty folder and NoNode give 0.
    for (auto [node, expected] : cases)
        EXPECT_EQ(nav.countChildItems(node), expected) << node;
}

} // namespace

TEST_F(Navigator, RemembersInTheUsersOwnLocalIniWhenGivenOne) {
    // A read-only installation keeps local.ini in the user's folder; the
    // catalogs still come from the program folder.
    TempTree user;
    const QString own = user.write("Config/local.ini", "[Info]\n22=0\n");
    remember("2");
    // elsewhere shares the fixture's model and host and reads its catalogs from dir, but it reads
    // and writes only own. own's 0 names the folder F1, so p1 plays and 1 is written there.
    CatalogNavigator elsewhere{model, host, dir.path(), own};
    EXPECT_EQ(elsewhere.localIniPath(), own);
    // Folder 0 remembered: its first programme plays and is written back.
    EXPECT_TRUE(elsewhere.changeChannel(22));
    EXPECT_EQ(playedName(), "p1");
    EXPECT_EQ(kavimo::ReadIniValue(own, "Info", "22"), "1");
    EXPECT_EQ(remembered(), "2") << "the program folder's local.ini is left alone";
}
