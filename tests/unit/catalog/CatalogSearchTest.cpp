/*
 * Tests catalog search against an eight-node fixture tree. SetUp loads the catalog, each test runs
 * imgSearchClick through find, and the checks cover three things: the returned hit indices, the
 * messages the fake host collected, and the result branch appended as the last top-level node. The
 * navigator and the search share one model and host, so a click routed through the navigator after
 * a search acts on the hit nodes the search created. The key-box helpers and the key handler are
 * also tested, as calls that either keep the result branch or remove it.
 */
#include "CatalogFixture.h"
#include "catalog/CatalogNavigator.h"
#include "catalog/CatalogSearch.h"

#include <gtest/gtest.h>

using namespace kavimo::catalog;
using namespace kavimo::catalog::test;

namespace {

// 0 儿歌, 1 小兔子 乖乖, 2 两只老虎, 3 老虎 (empty folder), 4 动物, 5 老虎和狮子,
// 6 动物/大老虎 (folder with a child: no hit), 7 大老虎/虎
const QByteArray kCatalog = catalogXml({{"0", "1", "", "儿歌"},
                                        {"4", "2", "1", "小兔子 乖乖"},
                                        {"1", "3", "1", "两只老虎"},
                                        {"0", "4", "1", "老虎"},
                                        {"0", "5", "", "动物"},
                                        {"2", "6", "5", "老虎和狮子"},
                                        {"0", "7", "5", "大老虎"},
                                        {"x", "8", "7", "虎"}});

class Search : public ::testing::Test {
protected:
    // Loading in SetUp gives every test the same node indices, 0 to 7, before any search appends
    // nodes.
    void SetUp() override { CatalogLoader::loadBytes(model, kCatalog); }
    std::vector<int> find(const QString& key) { return search.imgSearchClick(key); }
    // Scans only top-level siblings for the result caption. It returns the branch root or NoNode,
    // and a catalog folder with that caption would be found the same way.
    int resultNode() const {
        for (int n = model.firstTopLevel(); n != NoNode; n = model.nextSibling(n))
            if (model.caption(n) == CatalogSearch::resultCaption())
                return n;
        return NoNode;
    }

    CatalogModel model;
    FakeHost host;
    // Members initialise in declaration order. The navigator and the search take model and host at
    // construction, so they must be declared after them.
    CatalogNavigator nav{model, host, QString()};
    CatalogSearch search{model, nav, host};
};

TEST_F(Search, FindsLeavesInOrderAndListsThemUnderTheResultNode) {
    // The blanks and the tab around the key are trimmed. The hits are leaves whose caption
    // contains the key, in tree order: nodes 2 and 5 are programmes and node 3 is the empty
    // folder. Node 6 contains the key but has a child, so it is no hit.
    const std::vector<int> found = find(QStringLiteral("  老虎\t"));
    EXPECT_EQ(found, (std::vector<int>{2, 3, 5}));
    EXPECT_TRUE(host.messages.isEmpty());
    const int result = resultNode();
    // The catalog nodes fill indices 0 to 7, so the appended result root takes 8.
    ASSERT_EQ(result, 8) << "the last top-level node";
    EXPECT_EQ(model.lastTopLevel(), result);
    EXPECT_EQ(model.imageIndex(result), 1) << "opened by the click";
    EXPECT_EQ(model.selected(), result);
    EXPECT_FALSE(model.isExpanded(0)) << "every other branch closed";
    const kavimo::ContentItemPtr own = model.item(result);
    EXPECT_EQ(own->type, "0");
    EXPECT_EQ(own->id, "0");
    EXPECT_EQ(own->parentId, "");
    EXPECT_EQ(own->name, "搜索结果");

    // The hits are listed directly after the result root, so hit i sits at result + 1 + i.
    ASSERT_EQ(model.childCount(result), 3);
    // The types of nodes 2, 3 and 5 are 1, 0 and 2, which give images 3, 2 and 4.
    const int images[] = {3, 2, 4}; // type + 2: the empty folder hit shows 2
    for (int i = 0; i < 3; ++i) {
        const int hit = result + 1 + i;
        EXPECT_EQ(model.caption(hit), model.caption(found[std::size_t(i)]));
        EXPECT_EQ(model.imageIndex(hit), images[i]);
        EXPECT_EQ(model.item(hit), model.item(found[std::size_t(i)])) << "the same item, not a copy";
    }
    // The empty-folder hit does nothing when clicked; a programme hit plays
    // and remembers the hit's own index.
    model.select(result + 2);
    // tv1Click acts on the selected node. Here that is result + 2, the empty-folder hit, so
    // nothing plays.
    nav.tv1Click();
    EXPECT_TRUE(host.played.empty());
    model.select(result + 1);
    nav.tv1Click();
    ASSERT_EQ(host.played.size(), 1u);
    EXPECT_EQ(host.played.back(), model.item(2));
    // The current index is the hit node 9, not catalog node 2, whose item was played.
    EXPECT_EQ(nav.currentNodeIndex(), result + 1);
}

TEST_F(Search, KeyRules) {
    struct Case {
        const char* key;
        std::vector<int> found;
        const char* message;
    };
    // Only ASCII blanks are trimmed. A key that equals the placeholder after trimming counts as
    // empty.
    const Case cases[] = {
        {"子 乖", {1}, ""},               // a blank inside must match
        {"子乖", {}, "没有找到相关的信息"}, // and cannot be left out
        {"大老虎", {}, "没有找到相关的信息"}, // a folder with children is no candidate
        {"虎", {2, 3, 5, 7}, ""},
        {" \r\n", {}, "请输入搜索关键词"},
        {"", {}, "请输入搜索关键词"},
        {" 搜索关键词 ", {}, "请输入搜索关键词"},
        {"　老虎", {}, "没有找到相关的信息"}, // an ideographic space is part of the key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Clearing first means the joined messages hold only what this one search reported.
        host.messages.clear();
        EXPECT_EQ(find(QString::fromUtf8(c.key)), c.found);
        EXPECT_EQ(host.messages.join("|"), QString::fromUtf8(c.message));
    }
}

TEST_F(Search, NoMatchRemovesTheEarlierResultAndEmptyKeyTouchesNothing) {
    find("老虎");
    ASSERT_NE(resultNode(), NoNode);
    const int count = model.count();
    // A blank key only reports a message; the earlier result branch and the node count stay as
    // they were.
    find(" ");
    EXPECT_EQ(model.count(), count) << "an empty key leaves the tree alone";
    // A key with no hits removes the earlier branch, so the count falls back to the eight catalog
    // nodes.
    find("不存在");
    EXPECT_EQ(resultNode(), NoNode);
    EXPECT_EQ(model.count(), 8);
    EXPECT_EQ(host.messages.last(), "没有找到相关的信息");

    // A tree with no nodes still gets the no-match message, because the key itself is not empty.
    CatalogModel empty;
    CatalogNavigator emptyNav(empty, host, QString());
    CatalogSearch emptySearch(empty, emptyNav, host);
    EXPECT_TRUE(emptySearch.imgSearchClick("老虎").empty());
    EXPECT_EQ(host.messages.last(), "没有找到相关的信息");
}

TEST_F(Search, RepeatedSearchReplacesTheBranch) {
    find("老虎");
    const std::vector<int> again = find("狮子");
    EXPECT_EQ(again, std::vector<int>{5});
    // The eight catalog nodes, one result root and the single hit for the second key: the first
    // branch with its three hits is gone.
    EXPECT_EQ(model.count(), 8 + 1 + 1);
    // childCount(NoNode) counts top-level nodes: the two catalog roots and the result root.
    EXPECT_EQ(model.childCount(NoNode), 3);
}

TEST_F(Search, CatalogFolderNamedLikeTheResultIsTakenForIt) {
    CatalogModel m;
    CatalogLoader::loadBytes(m, catalogXml({{"0", "1", "", "搜索结果"},
                                            {"1", "2", "1", "歌一"},
                                            {"1", "3", "", "歌二"}}));
    CatalogNavigator n(m, host, QString());
    CatalogSearch s(m, n, host);
    // The first search deletes the catalog folder before it walks the tree.
    EXPECT_EQ(s.imgSearchClick("歌"), std::vector<int>{0});
    // The folder goes away together with its child. That leaves the loose programme at index 0 as
    // the only hit, listed under the new result root.
    EXPECT_EQ(dump(m), lines({"0 0 3 3 1 歌二", "1 0 1 0 0 搜索结果 +", "2 1 3 3 1 歌二"}));
}

TEST_F(Search, KeyBox) {
    const QString& placeholder = CatalogSearch::searchPlaceholder();
    EXPECT_EQ(placeholder, "搜索关键词");
    // Entering the box clears it only when it holds the placeholder. Leaving it restores the
    // placeholder only when the text is blank after trimming.
    EXPECT_EQ(CatalogSearch::edtkeyEnter(placeholder), "");
    EXPECT_EQ(CatalogSearch::edtkeyEnter("abc"), "abc");
    EXPECT_EQ(CatalogSearch::edtkeyExit(" \t"), placeholder);
    EXPECT_EQ(CatalogSearch::edtkeyExit(" a "), " a ");

    find("老虎");
    search.edtkeyChange("老");
    EXPECT_NE(resultNode(), NoNode) << "typing does not search or clear";
    search.edtkeyChange("  ");
    EXPECT_EQ(resultNode(), NoNode) << "emptying the box removes the branch at once";

    // Only code 13 runs the search and returns true; code 65 returns false and touches nothing.
    EXPECT_FALSE(search.edtkeyKeyDown(65, "老虎"));
    EXPECT_EQ(resultNode(), NoNode);
    EXPECT_TRUE(search.edtkeyKeyDown(13, "老虎"));
    EXPECT_NE(resultNode(), NoNode);
}

TEST_F(Search, HitOfANonNumericTypeIsListedWithTheDefaultImage) {
    const std::vector<int> found = find("虎");
    ASSERT_EQ(found.back(), 7);
    // The branch is appended at the end of the model, so the last hit is its last node.
    const int lastHit = model.count() - 1;
    EXPECT_EQ(model.caption(lastHit), "虎");
    // Node 7 has the type "x", which is not numeric, so it gets image 0 instead of type + 2.
    EXPECT_EQ(model.imageIndex(lastHit), 0);
}

} // namespace
