// The main window's drawn frame: the close button's two behaviours, maximise
// and restore with the normal bounds they share with full screen, the caption
// picture's double click and drag, the rounded shape, the outline and the
// layout of the page control. There is no window manager under the test's X
// server, so the window lands exactly where the frame puts it.
#include "ui/TfrmMain.h"

#include "CatalogXml.h"
#include "TempTree.h"
#include "TestInstallation.h"
#include "app/Configuration.h"
#include "catalog/CatalogNavigator.h"
#include "platform/ProcessVolume.h"
#include "platform/gui/MessageBox.h"
#include "playback/FullScreenSwitch.h"
#include "playback/PlayController.h"
#include "ui/FrameButton.h"
#include "ui/FrameGeometry.h"
#include "ui/PlayerPage.h"
#include "ui/StatusBar.h"
#include "ui/TopBar.h"
#include "ui/TreeColumn.h"
#include "ui/TreeScrollPanel.h"
#include "ui/WindowFrame.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace kavimo;
using kavimo::test::catalogDocument;
using kavimo::test::catalogEntry;
using kavimo::test::TempTree;
using kavimo::test::layOutInstallation;

namespace {

class WindowFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QByteArray items;
        for (int i = 1; i <= 40; ++i)
            items +=
                catalogEntry("4", QByteArray::number(100 + i), "", "节目" + QByteArray::number(i));
        tree.write("prog/Resource/xml/22.xml", catalogDocument(items));
        tree.write("cache/22/101.flv", QByteArray()); // plays without engine or network
        layOutInstallation(tree, config, "[Info]\r\n1=4\r\n");
        config.HomePageUrl = QStringLiteral("http://127.0.0.1:1/22/1.html");
        config.SiteBaseUrl = QStringLiteral("http://127.0.0.1:1/");
        config.ClientId = 7;
        config.playMode = QStringLiteral("0");
        setQuestionBoxHook([this](const QString& caption, const QString& text) {
            questions << caption + "|" + text;
            return answer;
        });
    }

    void TearDown() override {
        window.reset();
        setQuestionBoxHook({});
        ProcessVolume::instance().setValue(0xffffffffu);
    }

    TfrmMain& open() {
        TfrmMainHooks hooks;
        hooks.login = [](std::int32_t, const QByteArray&) {};
        window = std::make_unique<TfrmMain>(config, nullptr, std::move(hooks));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    // A mouse event on the caption picture at a point of the screen.
    void caption(QEvent::Type type, QPoint global, Qt::MouseButtons held) {
        QLabel* imgTc = window->topBar().imgTc;
        QMouseEvent e(type, imgTc->mapFromGlobal(QPointF(global)), QPointF(global), Qt::LeftButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(imgTc, &e);
    }

    bool maximisedLooks() {
        TopBar& top = window->topBar();
        return config.isMaximized && (window->windowState() & Qt::WindowMaximized) &&
               top.limgNor->isVisible() && !top.limgMax->isVisible();
    }
    bool restoredLooks() {
        TopBar& top = window->topBar();
        return !config.isMaximized && !(window->windowState() & Qt::WindowMaximized) &&
               !top.limgNor->isVisible() && top.limgMax->isVisible();
    }

    // The screen's width and the work area's height (the offscreen test
    // screen is narrower than the window's design).
    static QRect workAreaBounds() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return FrameGeometry::maximizedBounds(screen->geometry(), screen->availableGeometry());
    }
    // Centred in the work area (to a pixel either way), but never above or
    // left of it.
    static bool centred(const QRect& r) {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        auto centredOn = [](int start, int length, int areaStart, int areaLength) {
            const int before = start - areaStart, after = areaStart + areaLength - start - length;
            return before >= 0 && (after < 0 ? before == 0 : std::abs(before - after) <= 1);
        };
        return centredOn(r.x(), r.width(), area.x(), area.width()) &&
               centredOn(r.y(), r.height(), area.y(), area.height());
    }

    TempTree tree;
    Configuration config;
    QStringList questions;
    bool answer = false;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(WindowFrameTest, CloseAsksBeforeExitingOnlyWhenTheChoiceIsExit) {
    const struct {
        const char* choice;
        bool answer;
        bool asks, exits, minimises;
    } rows[] = {
        {"1", true, true, true, false},  {"1", false, true, false, false},
        {"0", true, false, false, true}, {"", true, false, false, true},
        {"2", true, false, false, true}, {" 1", true, false, false, true},
    };
    for (const auto& row : rows) {
        config.CloseChoice = QString::fromLatin1(row.choice);
        answer = row.answer;
        questions.clear();
        TfrmMain& w = open();
        QSignalSpy exits(&w.frame(), &WindowFrame::exitRequested);
        const QRect before = w.geometry();
        click(w.topBar().limgClose);
        const std::string at =
            std::string("choice '") + row.choice + "' answer " + (row.answer ? "OK" : "Cancel");
        EXPECT_EQ(questions, row.asks ? QStringList{"提示|您确定退出吗?"} : QStringList{}) << at;
        EXPECT_EQ(exits.count(), row.exits ? 1 : 0) << at;
        EXPECT_EQ(w.isMinimized(), row.minimises) << at;
        // Nothing else changes: a Cancel leaves the window as it was.
        EXPECT_TRUE(w.isVisible()) << at;
        EXPECT_EQ(w.geometry(), before) << at;
        EXPECT_TRUE(config.isMaximized) << at;
        window.reset();
    }
}

TEST_F(WindowFrameTest, MinimiseKeepsTheMaximisedState) {
    TfrmMain& w = open();
    click(w.topBar().limgMin);
    EXPECT_TRUE(w.isMinimized());
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(config.isMaximized);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(WindowFrameTest, MaximiseAndRestoreShareTheNormalBounds) {
    TfrmMain& w = open();
    WindowPlacement& placement = w.placement();
    // Maximised at start, as wide as the screen and as high as its work area;
    // the normal bounds are the design size centred on the desktop.
    EXPECT_TRUE(maximisedLooks());
    EXPECT_EQ(w.geometry(), workAreaBounds());
    const QRect first = placement.normalBounds();
    EXPECT_EQ(first.size(), QSize(823, 592));
    EXPECT_TRUE(centred(first)) << first.x() << "," << first.y();

    click(w.topBar().limgNor);
    EXPECT_TRUE(restoredLooks());
    EXPECT_EQ(w.geometry(), first);
    EXPECT_EQ(placement.normalBounds().size(), w.size());

    // Moved, then maximised and restored: back where it was moved to.
    w.move(40, 30);
    click(w.topBar().limgMax);
    EXPECT_TRUE(maximisedLooks());
    EXPECT_EQ(w.geometry(), workAreaBounds());
    click(w.topBar().limgNor);
    EXPECT_EQ(w.geometry(), QRect(40, 30, 823, 592));

    // Full screen from the restored window comes back to the same bounds and
    // the windowed layout; from the maximised one it comes back maximised
    // without taking the full-screen size for the normal bounds.
    auto* pages = w.findChild<QStackedWidget*>("PageControl1");
    w.move(60, 50);
    placement.enterFullScreen();
    w.setGeometry(QGuiApplication::primaryScreen()->geometry());
    w.showFullScreen();
    placement.leaveFullScreen();
    EXPECT_EQ(w.geometry(), QRect(60, 50, 823, 592));
    EXPECT_FALSE(w.windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized));
    EXPECT_EQ(pages->geometry(), QRect(-5, -5, 833, 592 - 84 - 27 + 10));

    click(w.topBar().limgMax);
    placement.enterFullScreen();
    w.setGeometry(QGuiApplication::primaryScreen()->geometry());
    w.showFullScreen();
    placement.leaveFullScreen();
    EXPECT_TRUE(maximisedLooks());
    EXPECT_EQ(w.geometry(), workAreaBounds());
    EXPECT_EQ(placement.normalBounds(), QRect(60, 50, 823, 592));
    click(w.topBar().limgNor);
    EXPECT_EQ(w.geometry(), QRect(60, 50, 823, 592));
}

TEST_F(WindowFrameTest, DoubleClickOnTheCaptionRestoresOrMaximises) {
    TfrmMain& w = open();
    QLabel* imgTc = w.topBar().imgTc;
    const QPoint spot(400, 40); // clear of the logo and the buttons
    ASSERT_EQ(imgTc->parentWidget()->childAt(spot), imgTc);
    QTest::mouseDClick(imgTc, Qt::LeftButton, {}, spot);
    EXPECT_TRUE(restoredLooks());
    EXPECT_EQ(w.geometry(), w.placement().normalBounds());
    EXPECT_EQ(w.geometry().size(), QSize(823, 592));
    QTest::mouseDClick(imgTc, Qt::LeftButton, {}, spot);
    EXPECT_TRUE(maximisedLooks());
    EXPECT_EQ(w.geometry(), workAreaBounds());
    // A double click elsewhere on the bar does nothing.
    QTest::mouseDClick(w.topBar().logo, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(maximisedLooks());
}

TEST_F(WindowFrameTest, TheCaptionMovesARestoredWindowOnly) {
    TfrmMain& w = open();
    const QPoint grab = w.topBar().imgTc->mapToGlobal(QPoint(400, 40));
    // Maximised, a drag does nothing.
    caption(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    caption(QEvent::MouseMove, grab + QPoint(80, 60), Qt::LeftButton);
    caption(QEvent::MouseButtonRelease, grab + QPoint(80, 60), Qt::NoButton);
    EXPECT_EQ(w.geometry(), workAreaBounds());

    click(w.topBar().limgNor);
    const QPoint start = w.pos();
    const QPoint at = w.topBar().imgTc->mapToGlobal(QPoint(400, 40));
    caption(QEvent::MouseButtonPress, at, Qt::LeftButton);
    caption(QEvent::MouseMove, at + QPoint(1, 1), Qt::LeftButton); // a jitter is no drag
    EXPECT_EQ(w.pos(), start);
    caption(QEvent::MouseMove, at + QPoint(30, 20), Qt::LeftButton);
    caption(QEvent::MouseMove, at + QPoint(-50, 70), Qt::LeftButton);
    EXPECT_EQ(w.pos(), start + QPoint(-50, 70));
    caption(QEvent::MouseButtonRelease, at + QPoint(-50, 70), Qt::NoButton);
    // Released, the mouse moves on alone.
    caption(QEvent::MouseMove, at + QPoint(100, 100), Qt::NoButton);
    EXPECT_EQ(w.pos(), start + QPoint(-50, 70));
    EXPECT_EQ(w.size(), QSize(823, 592));
}

TEST_F(WindowFrameTest, MainMenuOpensUnderItsButtonWithItsPictures) {
    TfrmMain& w = open();
    TopBar& top = w.topBar();
    QMenu* menu = top.pMenu_MainMenu;
    EXPECT_FALSE(top.N8->icon().isNull());
    EXPECT_FALSE(top.N5->icon().isNull());
    EXPECT_TRUE(top.N22->icon().isNull());
    EXPECT_TRUE(top.N7->icon().isNull());
    click(top.limgMenu);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), top.limgMenu->mapToGlobal(QPoint(0, 19)));
    menu->hide();
    // The menu is the button's context menu too.
    QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(3, 3),
                              top.limgMenu->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(top.limgMenu, &context);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

TEST_F(WindowFrameTest, ShapeAndOutlineFollowEverySize) {
    TfrmMain& w = open();
    QWidget* outline = w.frame().outline();
    auto check = [&](const char* when) {
        EXPECT_EQ(w.mask().boundingRect(), QRect(0, 0, w.width() + 2, w.height() + 1)) << when;
        EXPECT_FALSE(w.mask().contains(QPoint(0, 0))) << when;
        EXPECT_TRUE(w.mask().contains(QPoint(0, w.height() / 2))) << when;
        EXPECT_EQ(outline->geometry(), w.rect()) << when;
        // Over every other part of the window, letting the mouse through.
        EXPECT_EQ(w.childAt(QPoint(w.width() / 2, 2)), w.topBar().imgTc) << when;
    };
    check("maximised");
    click(w.topBar().limgNor);
    check("restored");
    w.resize(900, 650);
    check("resized");
    EXPECT_EQ(w.mask().boundingRect(), QRect(0, 0, 902, 651));
    EXPECT_EQ(outline, w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).last());
    EXPECT_TRUE(outline->isVisible());

    // The outline as drawn: the first column and row, and one pixel in from
    // the last ones.
    w.resize(823, 592);
    const QImage drawn = w.grab().toImage();
    const QRgb grey = qRgb(128, 128, 128);
    EXPECT_EQ(drawn.pixel(0, 300), grey);
    EXPECT_EQ(drawn.pixel(400, 0), grey);
    EXPECT_EQ(drawn.pixel(821, 300), grey);
    EXPECT_EQ(drawn.pixel(400, 590), grey);
    EXPECT_NE(drawn.pixel(822, 300), grey);
    EXPECT_NE(drawn.pixel(0, 3), grey);

    // The restored window as a user sees it on the screen, a little of the
    // desktop around it (under a window system that cuts windows to shape).
    const QByteArray file = qgetenv("KAVIMO_FRAME_SCREENSHOT");
    if (!file.isEmpty()) {
        w.move(100, 100);
        QTest::qWait(500);
        const QRect around = w.geometry().adjusted(-10, -10, 10, 10);
        QGuiApplication::primaryScreen()
            ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
            .save(QString::fromLocal8Bit(file));
    }
}

TEST_F(WindowFrameTest, PageControlAndTreeScrollBarFollowTheWindow) {
    TfrmMain& w = open();
    auto* pages = w.findChild<QStackedWidget*>("PageControl1");
    auto* middle = pages->parentWidget();
    pages->setCurrentWidget(&w.playerPage());
    w.navigator().setCurrentChannel(22);
    w.navigator().reloadCatalog();
    TreeColumn& column = w.treeColumn();

    click(w.topBar().limgNor);
    for (const QSize size : {QSize(823, 592), QSize(1000, 700), QSize(900, 560)}) {
        w.resize(size);
        QApplication::processEvents();
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        // 5 pixels past the middle on every side; the page itself fills
        // exactly the middle between the bars.
        EXPECT_EQ(pages->geometry(), QRect(-5, -5, size.width() + 10, size.height() - 84 - 27 + 10))
            << at;
        EXPECT_EQ(middle->geometry(), QRect(0, 84, size.width(), size.height() - 84 - 27)) << at;
        EXPECT_EQ(w.playerPage().mapTo(&w, QPoint(0, 0)), QPoint(0, 84)) << at;
        EXPECT_EQ(w.playerPage().size(), middle->size()) << at;
        // The tree's scroll bar along its right edge, shown for 40 rows.
        QWidget* tree = column.pnlFuncTree;
        EXPECT_EQ(column.pnlScroll->geometry(),
                  QRect(tree->width() - 13, 1, 13, tree->height() - 3))
            << at;
        EXPECT_TRUE(column.pnlScroll->isVisible()) << at;
    }
    // Full screen (a video here, in the player's own display): the page
    // control fills its parent on a size change, and is windowed again after.
    w.navigator().setCurrentChannel(-1);
    w.changeChannel(22); // plays the first programme
    ASSERT_TRUE(w.player().currentItem());
    w.fullScreen().sbtnFullScreenClick();
    ASSERT_TRUE(w.fullScreen().isFullScreen());
    w.resize(950, 640);
    QApplication::processEvents();
    EXPECT_EQ(pages->geometry(), middle->rect());
    w.fullScreen().btnExitFullScreenClick();
    ASSERT_FALSE(w.fullScreen().isFullScreen());
    w.resize(823, 592);
    QApplication::processEvents();
    EXPECT_EQ(pages->geometry(), QRect(-5, -5, 833, 592 - 84 - 27 + 10));

    // An empty tree hides it on the next size change.
    w.navigator().setCurrentChannel(24); // no catalog file
    w.navigator().reloadCatalog();
    w.resize(823, 600);
    QApplication::processEvents();
    EXPECT_FALSE(column.pnlScroll->isVisible());
}

} // namespace
