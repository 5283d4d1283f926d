/*
 * Tests CatalogModel's flat tree, which holds nodes by absolute index in depth-first order and
 * answers parent, sibling and subtree queries. Each node's content item is handed out as a shared
 * pointer, and link nodes share another node's item. Deleting and inserting nodes must keep links,
 * the selection and the top row on the same nodes. Other tests cover folder images, opening a
 * selected node's ancestors, and the rows a view would display.
 */
#include "CatalogFixture.h"
#include "catalog/CatalogModel.h"

#include <gtest/gtest.h>

using namespace kavimo::catalog;
using namespace kavimo::catalog::test;
using kavimo::ContentItem;
using kavimo::ContentItemPtr;

namespace {

// 0 A, 1 A/a1, 2 A/F, 3 A/F/f1, 4 A/F/f2, 5 B, 6 B/b1
CatalogModel& sample(CatalogModel& m) {
    CatalogLoader::loadBytes(m, catalogXml({{"0", "1", "", "A"},
                                            {"4", "11", "1", "a1"},
                                            {"0", "12", "1", "F"},
                                            {"1", "121", "12", "f1"},
                                            {"2", "122", "12", "f2"},
                                            {"0", "2", "", "B"},
                                            {"4", "21", "2", "b1"}}));
    return m;
}

TEST(CatalogModel, StructureByAbsoluteIndex) {
    CatalogModel m;
    sample(m);
    ASSERT_EQ(m.count(), 7);
    EXPECT_EQ(m.parent(4), 2);
    EXPECT_EQ(m.parent(5), NoNode);
    // The subtree of A counts A itself: A, a1, F, f1 and f2 make 5.
    EXPECT_EQ(m.subtreeSize(0), 5);
    EXPECT_EQ(m.firstChild(2), 3);
    EXPECT_EQ(m.firstChild(1), NoNode);
    EXPECT_EQ(m.nextSibling(1), 2);
    EXPECT_EQ(m.nextSibling(2), NoNode);
    EXPECT_EQ(m.nextSibling(0), 5);
    EXPECT_EQ(m.lastTopLevel(), 5);
    // NoNode as the parent stands for the top level, which holds A and B.
    EXPECT_EQ(m.childCount(NoNode), 2);
    EXPECT_EQ(m.childCount(0), 2);
    EXPECT_EQ(m.next(6), NoNode);
}

TEST(CatalogModel, ItemsAreSharedAndOutliveTheTree) {
    CatalogModel m;
    sample(m);
    const ContentItemPtr f2 = m.item(4);
    ASSERT_TRUE(f2);
    EXPECT_EQ(m.item(4), f2) << "one item per node, not a copy per call";
    EXPECT_EQ(f2->id, "122");
    EXPECT_EQ(f2->parentId, "12");
    EXPECT_EQ(f2->type, "2");
    EXPECT_EQ(f2->name, "f2");
    EXPECT_EQ(f2->streamId, 0u);
    EXPECT_EQ(m.item(0)->parentId, "");

    // A link shares the item, whether the item was made before or after it.
    const int first = m.appendLinks(NoNode, {{4, 9}, {6, 9}});
    EXPECT_EQ(first, 7);
    EXPECT_EQ(m.item(7), f2);
    const ContentItemPtr b1 = m.item(8);
    // Node 6's item was first fetched through the link, yet node 6 itself gives the same pointer.
    EXPECT_EQ(m.item(6), b1);
    EXPECT_EQ(m.caption(8), "b1");
    EXPECT_EQ(m.typeUtf8(8), "4");

    m.clear();
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(f2->name, "f2") << "the holder keeps the item after the tree is gone";
    EXPECT_EQ(b1->id, "21");
}

TEST(CatalogModel, LinkCaptionIsTheItemsCurrentName) {
    CatalogModel m;
    sample(m);
    m.item(1)->name = "a 1"; // a resolved item loses its "%20"s; the node keeps its caption
    m.appendLinks(NoNode, {{1, 6}});
    // The node keeps the caption it was loaded with, while the link takes the item's name as it is
    // now.
    EXPECT_EQ(m.caption(1), "a1");
    EXPECT_EQ(m.caption(7), "a 1");
    EXPECT_EQ(m.idUtf8(7), "11");
    EXPECT_EQ(m.item(7), m.item(1));
}

TEST(CatalogModel, DeletingKeepsLinksAndIndexesRight) {
    CatalogModel m;
    sample(m);
    m.appendLinks(NoNode, {{3, 3}, {6, 6}}); // 7 -> f1 (inside A), 8 -> b1 (after A)
    m.select(6);
    m.setTopRow(5);
    // Removing A's five nodes moves B to 0, b1 to 1 and the links to 2 and 3; the selected node 6
    // becomes 1 and the top row 5 becomes 0.
    m.deleteNode(0); // A with its subtree
    ASSERT_EQ(m.count(), 4);
    EXPECT_EQ(m.caption(0), "B");
    EXPECT_EQ(m.selected(), 1);
    EXPECT_EQ(m.topRow(), 0);
    const ContentItemPtr f1 = m.item(2);
    ASSERT_TRUE(f1) << "the link made the item of the deleted node";
    EXPECT_EQ(f1->id, "121");
    EXPECT_EQ(m.item(3), m.item(1)) << "the other link follows its node";

    // A child appended before other nodes moves them and their links along.
    m.appendChild(0, "new", std::make_shared<ContentItem>(ContentItem{"9", 0, "2", "new", "", "1", ""}), 3);
    // The new child took index 2, after b1 inside B, so the two links moved to 3 and 4 and stayed
    // at the top level, while b1 and the selection stayed at 1.
    EXPECT_EQ(m.caption(2), "new");
    EXPECT_EQ(m.item(4), m.item(1));
    EXPECT_EQ(m.selected(), 1);
    EXPECT_EQ(m.parent(3), NoNode);
    EXPECT_EQ(m.subtreeSize(0), 3);
}

TEST(CatalogModel, OpeningAndClosingSetsFolderImages) {
    CatalogModel m;
    sample(m);
    m.collapseAll();
    EXPECT_EQ(m.imageIndex(0), 0);
    m.setExpanded(2, true);
    EXPECT_EQ(m.imageIndex(2), 1);
    EXPECT_EQ(m.selectedIndex(2), 1);
    m.setExpanded(2, false);
    EXPECT_EQ(m.imageIndex(2), 0);
    m.setExpanded(1, true); // no children: cannot open, image stays
    EXPECT_FALSE(m.isExpanded(1));
    EXPECT_EQ(m.imageIndex(1), 6);

    // Selecting a node opens the folders around it.
    m.select(4);
    EXPECT_TRUE(m.isExpanded(0));
    EXPECT_TRUE(m.isExpanded(2));
    EXPECT_EQ(m.imageIndex(0), 1);
    m.setExpanded(5, true);
    // Closing all except node 3 leaves its ancestors A and F open and closes B, which goes back to
    // image 0.
    m.collapseAllExcept(3);
    EXPECT_TRUE(m.isExpanded(0));
    EXPECT_TRUE(m.isExpanded(2));
    EXPECT_FALSE(m.isExpanded(5));
    EXPECT_EQ(m.imageIndex(5), 0);
}

TEST(CatalogModel, DisplayedRowsFollowOpenFolders) {
    CatalogModel m;
    sample(m);
    m.collapseAll();
    m.setExpanded(2, true); // open inside a closed folder: still hidden
    auto rows = [&] {
        std::vector<int> out;
        for (int n = m.isEmpty() ? NoNode : 0; n != NoNode; n = m.nextDisplayed(n))
            out.push_back(n);
        return out;
    };
    // F is open but sits inside closed A, so only the top-level rows are listed; once A opens, all
    // its descendants show, while b1 stays hidden under closed B.
    EXPECT_EQ(rows(), (std::vector<int>{0, 5}));
    EXPECT_FALSE(m.isDisplayed(3));
    m.setExpanded(0, true);
    EXPECT_EQ(rows(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(m.isDisplayed(3));
}

} // namespace
