// The tree column with the real tree view, key box and scroll bar, driven by
// mouse and key events; the catalog comes from a file as in the installation.
#include "ui/TreeColumn.h"

#include "CatalogXml.h"
#include "TempTree.h"
#include "app/SharedRoutines.h"
#include "catalog/CatalogHost.h"
#include "catalog/CatalogModel.h"
#include "catalog/CatalogNavigator.h"
#include "catalog/TreeScrollBar.h"
#include "platform/gui/MessageBox.h"
#include "ui/CatalogTreeView.h"
#include "ui/TreeScrollPanel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace kavimo;
using namespace kavimo::catalog;
using kavimo::test::TempTree;
using kavimo::test::catalogDocument;
using kavimo::test::catalogEntry;

namespace {

// 0 F1, 1 F1/小星星, 2 F1/两只老虎, 3 F2, 4 F2/F21, 5 F2/F21/小星星变奏, 6 F3, 7 F3/拔萝卜
QByteArray songs() {
    return catalogDocument(catalogEntry("0", "1", "", "F1") + catalogEntry("4", "11", "1", "小星星") +
                    catalogEntry("4", "12", "1", "两只老虎") + catalogEntry("0", "2", "", "F2") +
                    catalogEntry("0", "21", "2", "F21") + catalogEntry("4", "211", "21", "小星星变奏") +
                    catalogEntry("0", "3", "", "F3") + catalogEntry("4", "31", "3", "拔萝卜"));
}

// 60 programmes at the top level: more rows than the tree shows.
QByteArray longList() {
    QByteArray body;
    for (int i = 0; i < 60; ++i)
        body += catalogEntry("4", QByteArray::number(100 + i), "", "儿歌" + QByteArray::number(i));
    return catalogDocument(body);
}

// Plays into a list; messages go through the window's information box.
class Host : public CatalogHost {
public:
    void playItem(const ContentItemPtr& item) override { played << item->name; }
    void ShowInfoMessage(const QString& text) override { kavimo::ShowInfoMessage(text); }
    QStringList played;
};

class TreeColumnTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("Resource/xml/22.xml", songs());
        dir.write("Resource/xml/23.xml", longList());
        dir.write("Config/local.ini", "[Info]\n");
        setInformationBoxHook(
            [this](const QString& caption, const QString& text) { boxes << caption + "|" + text; });
        QObject::connect(&column, &TreeColumn::tv1Clicked, [this] { navigator.tv1Click(); });
        // A 503-pixel tree: the scroll panel is 500 high.
        column.resize(TreeColumn::Width, TreeColumn::SearchPanelHeight + 503);
        column.tv1->setFocus(); // not the key box, which would empty itself
        column.show();
        column.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&column));
    }
    void TearDown() override { setInformationBoxHook({}); }

    CatalogTreeView& tree() { return *column.tv1; }
    QRect rowRect(int node) { return tree().visualRect(tree().indexOfNode(node)); }
    void click(int node) {
        const QRect r = rowRect(node);
        ASSERT_TRUE(r.isValid()) << "node " << node << " not shown";
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, r.center());
    }
    // What a real double click delivers: press, release, press, double
    // click, release.
    void doubleClick(int node) {
        const QPoint at = rowRect(node).center();
        QWidget* v = tree().viewport();
        QTest::mousePress(v, Qt::LeftButton, {}, at);
        QTest::mouseRelease(v, Qt::LeftButton, {}, at);
        QTest::mousePress(v, Qt::LeftButton, {}, at);
        QTest::mouseDClick(v, Qt::LeftButton, {}, at);
        QTest::mouseRelease(v, Qt::LeftButton, {}, at);
    }
    QStringList openNodes() {
        QStringList open;
        for (int i = 0; i < model.count(); ++i) {
            const bool shownOpen = tree().isExpanded(tree().indexOfNode(i));
            EXPECT_EQ(shownOpen, model.isExpanded(i)) << "view and catalog differ at " << i;
            if (model.isExpanded(i))
                open << model.caption(i);
        }
        return open;
    }
    void focusKeyBox(bool in) {
        // Focus moves between the key box and the tree as a click would.
        if (in)
            column.edtkey->setFocus(Qt::MouseFocusReason);
        else
            tree().setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }

    TempTree dir;
    CatalogModel model;
    Host host;
    CatalogNavigator navigator{model, host, dir.path()};
    TreeColumn column{model, navigator, host};
    QStringList boxes;
};

TEST_F(TreeColumnTest, DesignedNamesAndLook) {
    for (const char* name : {"tv1", "edtkey", "imgSearch", "pnlFuncTree", "pnlScroll",
                             "imgScrollTop", "imgScrollMiddle", "imgScrollBottom", "imgScrollTop2",
                             "imgScrollMiddle2", "imgScrollBottom2"}) {
        auto* w = column.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_EQ(w->accessibleDescription(), QString::fromLatin1(name));
        EXPECT_FALSE(w->accessibleName().isEmpty()) << name;
    }
    EXPECT_EQ(column.edtkey->size(), QSize(175, 18));
    EXPECT_EQ(column.imgSearch->size(), QSize(21, 20));
    EXPECT_EQ(column.edtkey->text(), QStringLiteral("搜索关键词"));
    EXPECT_EQ(tree().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(tree().indentation(), 15);

    ASSERT_TRUE(navigator.changeChannel(22));
    QApplication::processEvents();
    EXPECT_EQ(rowRect(0).height(), 24);
    EXPECT_EQ(rowRect(1).left() - rowRect(0).left(), 15);
    // The selection colour under the whole row, also without focus.
    column.edtkey->setFocus();
    const QImage shot = tree().viewport()->grab().toImage();
    const int y = rowRect(model.selected()).center().y();
    EXPECT_EQ(shot.pixelColor(1, y), QColor(136, 179, 221));
    EXPECT_EQ(shot.pixelColor(1, rowRect(0).center().y()), QColor(237, 238, 238));
}

TEST_F(TreeColumnTest, MouseClicksKeepOneBranchOpen) {
    // No programme remembered: the first one after folder 0 plays.
    ASSERT_TRUE(navigator.changeChannel(22));
    QApplication::processEvents();
    EXPECT_EQ(host.played, QStringList{"小星星"});
    EXPECT_EQ(openNodes(), QStringList{"F1"});

    click(3); // F2 opens, F1 closes
    EXPECT_EQ(openNodes(), QStringList{"F2"});
    click(4); // F21 inside F2: both open
    EXPECT_EQ(openNodes(), (QStringList{"F2", "F21"}));
    click(5);
    EXPECT_EQ(host.played, (QStringList{"小星星", "小星星变奏"}));
    EXPECT_EQ(navigator.currentNodeIndex(), 5);
    click(4); // closes F21, its parent stays open
    EXPECT_EQ(openNodes(), QStringList{"F2"});
    click(6);
    EXPECT_EQ(openNodes(), QStringList{"F3"});
    // The open-folder image follows.
    EXPECT_EQ(model.imageIndex(6), 1);
    EXPECT_EQ(model.imageIndex(3), 0);
}

TEST_F(TreeColumnTest, DoubleClickActsOnce) {
    ASSERT_TRUE(navigator.changeChannel(22));
    QApplication::processEvents();
    doubleClick(3);
    EXPECT_EQ(openNodes(), QStringList{"F2"});
    doubleClick(3);
    EXPECT_EQ(openNodes(), QStringList{});
    doubleClick(0);
    doubleClick(2);
    EXPECT_EQ(host.played, (QStringList{"小星星", "两只老虎"}));
}

TEST_F(TreeColumnTest, KeysSelectWithoutActing) {
    ASSERT_TRUE(navigator.changeChannel(22));
    QApplication::processEvents();
    tree().setFocus();
    // From 小星星 (1) down to 两只老虎, F2; Right on a closed folder.
    QTest::keyClick(&tree(), Qt::Key_Down);
    EXPECT_EQ(model.selected(), 2);
    QTest::keyClick(&tree(), Qt::Key_Down);
    EXPECT_EQ(model.selected(), 3);
    QTest::keyClick(&tree(), Qt::Key_Right);
    QTest::keyClick(&tree(), Qt::Key_Return);
    QTest::keyClick(&tree(), Qt::Key_Space);
    EXPECT_EQ(openNodes(), QStringList{"F1"});
    QTest::keyClick(&tree(), Qt::Key_Up);
    QTest::keyClick(&tree(), Qt::Key_Return);
    EXPECT_EQ(model.selected(), 2);
    EXPECT_EQ(host.played, QStringList{"小星星"});
}

TEST_F(TreeColumnTest, SearchFlowsAndMessages) {
    ASSERT_TRUE(navigator.changeChannel(22));
    QApplication::processEvents();

    // Enter with the placeholder shown, then with blanks only.
    QTest::keyClick(column.edtkey, Qt::Key_Return);
    focusKeyBox(true);
    EXPECT_EQ(column.edtkey->text(), QString());
    QTest::keyClicks(column.edtkey, QStringLiteral("  "));
    QTest::keyClick(column.edtkey, Qt::Key_Enter);
    EXPECT_EQ(boxes, QStringList(2, QStringLiteral("提示|请输入搜索关键词")));
    EXPECT_EQ(model.count(), 8);

    // Enter searches: the hits under the result node, opened alone and shown.
    column.edtkey->clear();
    column.edtkey->insert(QStringLiteral(" 小星星 ")); // typed through the input method
    QTest::keyClick(column.edtkey, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(model.count(), 11);
    EXPECT_EQ(model.caption(8), QStringLiteral("搜索结果"));
    EXPECT_EQ(model.caption(9), QStringLiteral("小星星"));
    EXPECT_EQ(model.caption(10), QStringLiteral("小星星变奏"));
    EXPECT_EQ(openNodes(), QStringList{"搜索结果"});
    EXPECT_EQ(model.selected(), 8);
    EXPECT_TRUE(tree().viewport()->rect().intersects(rowRect(8)));
    click(10);
    EXPECT_EQ(host.played.back(), QStringLiteral("小星星变奏"));

    // A click on the magnifier searches too; no match removes the branch.
    column.edtkey->setText(QStringLiteral("找不到"));
    QTest::mouseClick(column.imgSearch, Qt::LeftButton);
    EXPECT_EQ(boxes.back(), QStringLiteral("提示|没有找到相关的信息"));
    EXPECT_EQ(model.count(), 8);

    column.edtkey->setText(QStringLiteral("老虎"));
    QTest::mouseClick(column.imgSearch, Qt::LeftButton);
    ASSERT_EQ(model.count(), 10);
    // Emptying the box removes the branch at once; leaving it brings the
    // placeholder back.
    focusKeyBox(true);
    EXPECT_EQ(column.edtkey->text(), QStringLiteral("老虎"));
    column.edtkey->selectAll();
    QTest::keyClick(column.edtkey, Qt::Key_Backspace);
    EXPECT_EQ(model.count(), 8);
    focusKeyBox(false);
    EXPECT_EQ(column.edtkey->text(), QStringLiteral("搜索关键词"));
    EXPECT_EQ(boxes.size(), 3);
}

TEST_F(TreeColumnTest, ScrollBarHiddenWhenRowsFit) {
    ASSERT_TRUE(navigator.changeChannel(22));
    QApplication::processEvents();
    click(3);
    EXPECT_FALSE(column.pnlScroll->isVisible());
    EXPECT_EQ(column.scrollBar().treeRowCount(), 4);
    EXPECT_EQ(tree().property("tag").toInt(), 4);
}

TEST_F(TreeColumnTest, ThumbPlacedAndDragged) {
    ASSERT_TRUE(navigator.changeChannel(23));
    QApplication::processEvents();
    click(0); // a mouse-up recomputes the thumb
    TreeScrollPanel& bar = *column.pnlScroll;
    ASSERT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.geometry(), QRect(198, 1, 13, 500));
    // 60 rows: body round(478 x 503 / 1680) - 40 = 103 at 11.
    EXPECT_EQ(bar.imgScrollMiddle2->geometry(), QRect(0, 11, 13, 103));
    EXPECT_EQ(bar.imgScrollTop2->geometry(), QRect(0, 8, 13, 3));
    EXPECT_EQ(bar.imgScrollBottom2->geometry(), QRect(0, 114, 13, 3));
    EXPECT_EQ(bar.imgScrollMiddle->geometry(), QRect(0, 9, 13, 482));

    // Grab the body 10 pixels down and pull 75 pixels: the top cap goes to
    // 83, round(75 x 60 / 375) = 12, so row 13 (node 12) is on top.
    QWidget* body = bar.imgScrollMiddle2;
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(6, 10));
    QTest::mouseMove(body, QPoint(6, 85));
    EXPECT_EQ(bar.imgScrollTop2->y(), 83);
    EXPECT_EQ(tree().topNode(), 12);
    EXPECT_EQ(model.topRow(), 12);
    // Past the bottom: the thumb pinned, the tree at its end.
    QTest::mouseMove(body, QPoint(6, 1000));
    EXPECT_EQ(bar.imgScrollBottom2->y(), 489);
    EXPECT_EQ(tree().topNode(), 60 - 503 / 24);
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(6, 1000));
    // Back to the top by the wheel's way: the thumb follows.
    tree().verticalScrollBar()->setValue(0);
    EXPECT_EQ(bar.imgScrollTop2->y(), 8);
    // And to the end by the keys: 40 rows above the top, and 20 left, more
    // than the 17.96 that fit at 28 pixels a row: round(40 x 375 / 60) + 8.
    tree().setFocus();
    QTest::keyClick(&tree(), Qt::Key_End);
    EXPECT_EQ(tree().topNode(), 40);
    EXPECT_EQ(bar.imgScrollTop2->y(), 258);
    EXPECT_EQ(host.played.size(), 2u); // the key moved the selection only
}

TEST_F(TreeColumnTest, EmptyTreeHidesScrollBar) {
    ASSERT_TRUE(navigator.changeChannel(23));
    QApplication::processEvents();
    click(0);
    ASSERT_TRUE(column.pnlScroll->isVisible());
    ASSERT_TRUE(navigator.changeChannel(24)); // no catalog file
    column.resize(TreeColumn::Width, 400);
    QApplication::processEvents();
    EXPECT_FALSE(column.pnlScroll->isVisible());
}

} // namespace
