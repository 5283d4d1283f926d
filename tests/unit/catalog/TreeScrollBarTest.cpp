#include "catalog/TreeScrollBar.h"
#include "CatalogFixture.h"

#include <gtest/gtest.h>

using namespace kavimo::catalog;
using namespace kavimo::catalog::test;

namespace {

// A tree panel of 211 x 503: the scroll panel is 500 high, its track body
// 482, and 478 pixels of it are what the thumb arithmetic divides.
constexpr int kFuncTreeWidth = 211;
constexpr int kFuncTreeHeight = 503;

void fillFlat(CatalogModel& model, int rows) {
    auto item = std::make_shared<kavimo::ContentItem>();
    item->type = QStringLiteral("4");
    for (int i = 0; i < rows; ++i)
        model.appendTopLevel(QString::number(i), item, 6);
}

struct Bar {
    explicit Bar(int rows) {
        fillFlat(model, rows);
        bar.place(kFuncTreeWidth, kFuncTreeHeight);
    }
    CatalogModel model;
    TreeScrollBar bar{model};
};

TEST(TreeScrollBar, PlacedOverTheTreesRightEdge) {
    CatalogModel model;
    TreeScrollBar bar(model);
    const PanelPlacement p = bar.place(kFuncTreeWidth, kFuncTreeHeight);
    EXPECT_EQ(p.left, 198);
    EXPECT_EQ(p.top, 1);
    EXPECT_EQ(p.width, 13);
    EXPECT_EQ(p.height, 500);
    EXPECT_EQ(bar.trackBodyHeight(), 482);
}

TEST(TreeScrollBar, ThumbFromRowsAndTopRow) {
    struct Case {
        int rows;
        int top;
        int treeHeight;
        bool visible;
        int rowCount;
        ThumbPlacement thumb; // checked only when visible
    };
    const Case cases[] = {
        {10, 0, 503, false, 10, {}},
        // rows x 28 equal to the tree's height does not fit
        {17, 0, 477, false, 17, {}},
        {17, 0, 476, true, 17, {8, 11, 438, 449}},
        // body = round(478 x 503 / 1120) - 40 = 175, step = 303 / 40
        {40, 0, 503, true, 40, {8, 11, 175, 186}},
        {40, 10, 503, true, 40, {84, 87, 175, 262}},   // 75.75 -> 76
        {40, 22, 503, true, 40, {175, 178, 175, 353}}, // 18 rows left: not fewer than 17.96
        {40, 23, 503, true, 40, {311, 314, 175, 489}}, // 17 rows left: pinned to the bottom
        {40, 39, 503, true, 40, {311, 314, 175, 489}},
        // 2 x 375 / 60 = 12.5 rounds to the even 12
        {60, 2, 503, true, 60, {20, 23, 103, 126}},
        {99, 0, 503, true, 100, {8, 11, 47, 58}},
        // round(478 x 503 / 56000) - 40 would be -36: the body keeps a grip
        {2000, 0, 503, true, 2000, {8, 11, 10, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rows << " rows, top " << c.top << ", tree " << c.treeHeight);
        Bar b(c.rows);
        b.model.setTopRow(c.top);
        EXPECT_EQ(b.bar.syncTreeScrollBar(c.treeHeight), c.visible);
        EXPECT_EQ(b.bar.isVisible(), c.visible);
        EXPECT_EQ(b.bar.treeRowCount(), c.rowCount);
        if (c.visible) {
            EXPECT_EQ(b.bar.thumb(), c.thumb);
        }
    }
}

TEST(TreeScrollBar, CountsDisplayedRowsOnly) {
    // 30 folders of 5 programmes; the loader opens folder 0 only, so 35 rows
    // are displayed. With folder 10 (node 60) on top, 15 displayed rows lie
    // above it, though 60 nodes do.
    CatalogModel model;
    QByteArray body;
    for (int f = 0; f < 30; ++f) {
        const QByteArray id = QByteArray::number(1000 + f);
        body += "<i><type>0</type><id>" + id + "</id><pid></pid><name>F</name></i>";
        for (int p = 0; p < 5; ++p)
            body += "<i><type>4</type><id>" + QByteArray::number(f * 10 + p) + "</id><pid>" + id +
                    "</pid><name>p</name></i>";
    }
    CatalogLoader::loadBytes(model, wrap(body));
    ASSERT_EQ(model.count(), 180);
    TreeScrollBar bar(model);
    bar.place(kFuncTreeWidth, kFuncTreeHeight);
    model.setTopRow(60);
    ASSERT_TRUE(bar.syncTreeScrollBar(503));
    EXPECT_EQ(bar.treeRowCount(), 35);
    // body = round(478 x 503 / 980) - 40 = 205; 15 x 273 / 35 = 117
    EXPECT_EQ(bar.thumb(), (ThumbPlacement{125, 128, 205, 333}));

    model.setExpanded(6, true); // a second open folder adds its 5 rows
    bar.syncTreeScrollBar(503);
    EXPECT_EQ(bar.treeRowCount(), 40);
}

TEST(TreeScrollBar, EmptyTreeHasNoRows) {
    CatalogModel model;
    TreeScrollBar bar(model);
    bar.place(kFuncTreeWidth, kFuncTreeHeight);
    EXPECT_FALSE(bar.syncTreeScrollBar(503));
    EXPECT_EQ(bar.treeRowCount(), 0);
}

TEST(TreeScrollBar, DragMovesThumbAndTopRow) {
    // 40 rows: body 175 at 11, 303 pixels of travel for 40 rows.
    Bar b(40);
    b.bar.syncTreeScrollBar(503);
    EXPECT_EQ(b.bar.thumbMouseMove(60), NoNode); // no drag without a press
    EXPECT_EQ(b.bar.thumb().bodyTop, 11);

    b.bar.thumbMouseDown(20);
    EXPECT_TRUE(b.bar.thumbDragging());
    // 30 pixels down: top cap at 38, target round(30 x 40 / 303) = 4
    EXPECT_EQ(b.bar.thumbMouseMove(50), 4);
    EXPECT_EQ(b.bar.thumb(), (ThumbPlacement{38, 41, 175, 216}));
    EXPECT_EQ(b.model.topRow(), 4);
    // The pointer stays at the grab point of the moved body: nothing moves.
    EXPECT_EQ(b.bar.thumbMouseMove(20), 4);
    EXPECT_EQ(b.bar.thumb().bodyTop, 41);

    // Past the top: pinned at 8, the first row on top.
    EXPECT_EQ(b.bar.thumbMouseMove(-1000), 0);
    EXPECT_EQ(b.bar.thumb(), (ThumbPlacement{8, 11, 175, 186}));
    EXPECT_EQ(b.model.topRow(), 0);

    // Past the bottom: pinned 8 pixels above the panel's end. The position
    // maps to row 41 of 40; the tree shows its end instead of staying put.
    EXPECT_EQ(b.bar.thumbMouseMove(1000), 39);
    EXPECT_EQ(b.bar.thumb(), (ThumbPlacement{311, 314, 175, 489}));
    EXPECT_EQ(b.model.topRow(), 39);

    b.bar.thumbMouseUp();
    EXPECT_FALSE(b.bar.thumbDragging());
    EXPECT_EQ(b.bar.thumbMouseMove(-1000), NoNode);
    EXPECT_EQ(b.bar.thumb().bodyTop, 314);
}

TEST(TreeScrollBar, DragStepUsesStoredRowCount) {
    // 99 rows are kept as 100: 50 pixels of 431 map to round(11.6) = 12,
    // where 99 rows would give round(11.48) = 11.
    Bar b(99);
    b.bar.syncTreeScrollBar(503);
    ASSERT_EQ(b.bar.thumb().bodyHeight, 47);
    b.bar.thumbMouseDown(0);
    EXPECT_EQ(b.bar.thumbMouseMove(50), 12);
    // The end maps to row 101 of 99: the last row.
    EXPECT_EQ(b.bar.thumbMouseMove(1000), 98);
}

TEST(TreeScrollBar, DragOverCollapsedFoldersCountsDisplayedRows) {
    // 30 top-level folders of 3 programmes, all closed: row n is folder n,
    // at absolute index 4n.
    CatalogModel model;
    auto folder = std::make_shared<kavimo::ContentItem>();
    folder->type = QStringLiteral("0");
    for (int f = 0; f < 30; ++f) {
        const int node = model.appendTopLevel(QStringLiteral("F"), folder);
        for (int p = 0; p < 3; ++p)
            model.appendChild(node, QStringLiteral("p"), nullptr, 6);
    }
    TreeScrollBar bar(model);
    bar.place(kFuncTreeWidth, kFuncTreeHeight);
    ASSERT_TRUE(bar.syncTreeScrollBar(503));
    ASSERT_EQ(bar.treeRowCount(), 30);
    // body round(478 x 503 / 840) - 40 = 246; 232 pixels of travel.
    bar.thumbMouseDown(0);
    // 77 pixels: round(77 x 30 / 232) = round(9.96) = 10, folder 10 at 40
    EXPECT_EQ(bar.thumbMouseMove(77), 40);
}

} // namespace
