/*
 * Tests SelectNodeById on a two-branch tree in which id 10 occurs twice. The fixture builds nodes
 * through add and then registers a recorder for the nodes the model asks to scroll to. The checks
 * cover which match wins, which branches end up open, the selection, the scroll request, and the
 * no-match and empty-tree cases.
 */
#include "delivery/CatalogSelection.h"
#include "catalog/CatalogListener.h"
#include "catalog/CatalogModel.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kavimo;
using catalog::CatalogModel;

namespace {

struct ScrollRecorder : catalog::CatalogListener {
    std::vector<int> scrolled;
    void scrollRequested(int node) override { scrolled.push_back(node); }
};

// 0 folder 1            3 folder 2
//   1 programme 10        4 folder 20
//   2 programme 11          5 programme 10 (same id as node 1)
//                         6 programme 21
class CatalogSelection : public ::testing::Test {
  protected:
    void SetUp() override {
        const int f1 = add(catalog::NoNode, "1", "0");
        add(f1, "10", "4");
        add(f1, "11", "4");
        const int f2 = add(catalog::NoNode, "2", "0");
        const int f20 = add(f2, "20", "0");
        add(f20, "10", "1");
        add(f2, "21", "2");
        // The recorder is added only after the tree is built, so it holds just the scroll requests
        // made during the test body.
        model.addListener(&scrolls);
    }
    // scrolls is destroyed before model because it is declared after it, so it must be removed
    // here first.
    void TearDown() override { model.removeListener(&scrolls); }

    int add(int parent, const char* id, const char* type) {
        auto item = std::make_shared<ContentItem>();
        item->id = id;
        item->type = type;
        item->name = QString("item ") + id;
        // Appends top-level or as a child depending on parent. Each node gets a fresh item, and
        // the item's name is used as the caption.
        return parent == catalog::NoNode ? model.appendTopLevel(item->name, item)
                                         : model.appendChild(parent, item->name, item);
    }

    std::vector<int> expandedNodes() const {
        std::vector<int> open;
        for (int i = 0; i < model.count(); ++i)
            if (model.isExpanded(i))
                open.push_back(i);
        return open;
    }

    CatalogModel model;
    ScrollRecorder scrolls;
};

} // namespace

TEST_F(CatalogSelection, LastMatchIsSelectedOpenedAndShown) {
    model.setExpanded(0, true);
    model.select(2);

    // Id 10 matches nodes 1 and 5; the later one, 5, is returned and selected.
    EXPECT_EQ(SelectNodeById(model, "10"), 5);
    EXPECT_EQ(model.selected(), 5);
    // Node 0 was open before; only the path to node 5 stays open.
    EXPECT_EQ(expandedNodes(), (std::vector<int>{3, 4}));
    EXPECT_TRUE(model.isDisplayed(5));
    EXPECT_EQ(scrolls.scrolled, std::vector<int>{5});
}

TEST_F(CatalogSelection, FolderMatchIsOpened) {
    EXPECT_EQ(SelectNodeById(model, "20"), 4);
    EXPECT_EQ(model.selected(), 4);
    EXPECT_EQ(expandedNodes(), (std::vector<int>{3, 4}));
}

TEST_F(CatalogSelection, NoMatchLeavesTreeCollapsedWithoutSelection) {
    model.setExpanded(3, true);
    model.setExpanded(4, true);
    model.select(6);
    // Ids compare exactly: no numeric reading, no trimming.
    for (const char* id : {"99", "010", " 10", "10 ", ""}) {
        // A miss returns -1 and leaves no selection and no open branch, even though nodes 3 and 4
        // were open and 6 was selected.
        EXPECT_EQ(SelectNodeById(model, id), -1) << '"' << id << '"';
        EXPECT_EQ(model.selected(), catalog::NoNode);
        EXPECT_TRUE(expandedNodes().empty());
    }
    // Misses never request a scroll.
    EXPECT_TRUE(scrolls.scrolled.empty());
}

TEST(CatalogSelectionEmpty, EmptyTree) {
    CatalogModel model;
    // With no nodes there is nothing to match, so the result is -1.
    EXPECT_EQ(SelectNodeById(model, "1"), -1);
    EXPECT_EQ(model.selected(), catalog::NoNode);
}
