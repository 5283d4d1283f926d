// The news popup against a loopback site: the minute count that brings it,
// the out-of-sight load and the slide into the corner, the hour on screen
// (shortened), the close picture, and the pages that keep it out of sight.
#include "ui/TfrmSystemMsg.h"

#include "LoopbackHttpServer.h"
#include "ui/ApplicationEvents.h"
#include "ui/WebPane.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace kavimo;
using kavimo::test::LoopbackHttpServer;

namespace {

const char* const kNews = "<html><body style='margin:0;background:#fff8dc'>"
                          "<h3 style='margin:24px 12px;color:#1b4f7a'>最新消息</h3>"
                          "<p style='margin:0 12px'>新的儿歌和故事已经上线。</p></body></html>";

class SystemMsgTest : public ::testing::Test {
  protected:
    SystemMsgTest()
        : site([](const std::string&, const std::string& path) {
              LoopbackHttpServer::Response r;
              r.headers["Content-Type"] = "text/html; charset=utf-8";
              if (path == "/mini_index.html" || path == "/other.html") {
                  r.body = kNews;
              } else if (path == "/moved.html") {
                  r.status = 302;
                  r.headers["Location"] = "/other.html";
              } else {
                  r.status = 404;
              }
              return r;
          }) {}

    // The timer over the loopback site; the page address as configured.
    SystemMsgTimer& make(const std::string& path, SystemMsgTimings timings = {600000, 1}) {
        SystemMsgTimer::Setup setup;
        setup.pageUrl = QString::fromStdString(site.url(path));
        setup.isFullScreen = [this] { return fullScreen; };
        setup.siblingWindowExists = [this] { return sibling; };
        setup.events = &events;
        setup.timings = timings;
        timer = new SystemMsgTimer(owner, std::move(setup));
        return *timer;
    }

    static void tick(SystemMsgTimer& t, int times) {
        for (int i = 0; i < times; ++i)
            t.TimerSystemMsgTimer();
    }

    // The third tick makes the popup; waits for it to slide in.
    TfrmSystemMsg* slidIn(SystemMsgTimer& t) {
        tick(t, 2);
        EXPECT_EQ(t.frmSystemMsg(), nullptr);
        t.TimerSystemMsgTimer();
        TfrmSystemMsg* popup = t.frmSystemMsg();
        if (!popup)
            return nullptr;
        QSignalSpy slid(popup, &TfrmSystemMsg::slidIn);
        EXPECT_TRUE(slid.wait(20000));
        return popup;
    }

    QRect work() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    int hiddenTop() const { return QGuiApplication::primaryScreen()->geometry().bottom() + 1; }
    QPoint corner() const { return {work().right() + 1 - 350, work().bottom() + 1 - 301}; }

    LoopbackHttpServer site;
    QWidget owner;
    ApplicationEvents events;
    SystemMsgTimer* timer = nullptr;
    bool fullScreen = false;
    bool sibling = false;
};

TEST_F(SystemMsgTest, PopupDesign) {
    TfrmSystemMsg popup(&owner);
    EXPECT_EQ(popup.windowTitle(), QStringLiteral("最新消息"));
    EXPECT_EQ(popup.size(), QSize(350, 300));
    EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(popup.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(popup.Timer1->interval(), 3600000);
    EXPECT_FALSE(popup.Timer1->isActive());
    EXPECT_EQ(popup.pnlClose->geometry(), QRect(309, 0, 41, 15));
    EXPECT_EQ(popup.pnlClose->text(), QStringLiteral("X"));
    EXPECT_EQ(popup.Image1->geometry(), QRect(0, 0, 41, 15));
    EXPECT_EQ(popup.Image1->toolTip(), QStringLiteral("关闭"));
    EXPECT_EQ(popup.Image1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(popup.wbSystemMsg->geometry(), QRect(0, 0, 350, 300));

    SystemMsgTimer& t = make("/mini_index.html");
    EXPECT_EQ(t.TimerSystemMsg->interval(), 60000);
    EXPECT_FALSE(t.TimerSystemMsg->isActive());
    t.start();
    EXPECT_TRUE(t.TimerSystemMsg->isActive());
}

// Out of sight at the third tick, in the corner once the page is there, on
// screen until the (shortened) hour is over, then gone.
TEST_F(SystemMsgTest, ThirdTickSlidesInAndTheHourClosesIt) {
    SystemMsgTimer& t = make("/mini_index.html", {1500, 1});
    tick(t, 2);
    EXPECT_EQ(t.frmSystemMsg(), nullptr);
    t.TimerSystemMsgTimer();
    QPointer<TfrmSystemMsg> popup = t.frmSystemMsg();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->parentWidget(), &owner);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pos(), QPoint(corner().x(), hiddenTop())) << "below the screen";
    EXPECT_EQ(popup->tag(), 0);

    QSignalSpy slid(popup.data(), &TfrmSystemMsg::slidIn);
    ASSERT_TRUE(slid.wait(20000));
    EXPECT_EQ(popup->pos(), corner());
    EXPECT_EQ(popup->tag(), 1);
    EXPECT_TRUE(popup->Timer1->isActive());

    const QByteArray shot = qgetenv("KAVIMO_POPUP_SCREENSHOT");
    if (!shot.isEmpty()) {
        QTest::qWait(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(shot));
    }

    QTest::qWait(500);
    EXPECT_TRUE(popup) << "still there before the hour is over";
    for (int i = 0; i < 400 && popup; ++i)
        QTest::qWait(10);
    EXPECT_FALSE(popup) << "closed and deleted after the hour";
    EXPECT_EQ(t.frmSystemMsg(), nullptr);
}

TEST_F(SystemMsgTest, CloseImageClosesAndTheNextTriggerMakesAFreshPopup) {
    SystemMsgTimer& t = make("/mini_index.html");
    QPointer<TfrmSystemMsg> popup = slidIn(t);
    ASSERT_TRUE(popup);
    QTest::mouseClick(popup->Image1, Qt::LeftButton, {}, QPoint(20, 7));
    for (int i = 0; i < 200 && popup; ++i)
        QTest::qWait(10);
    EXPECT_FALSE(popup);
    EXPECT_EQ(t.frmSystemMsg(), nullptr);

    tick(t, 359);
    EXPECT_EQ(t.frmSystemMsg(), nullptr);
    t.TimerSystemMsgTimer(); // minute 363
    ASSERT_NE(t.frmSystemMsg(), nullptr);
    QSignalSpy slid(t.frmSystemMsg(), &TfrmSystemMsg::slidIn);
    EXPECT_TRUE(slid.wait(20000));
}

TEST_F(SystemMsgTest, SecondDocumentCompleteDoesNotSlideAgain) {
    SystemMsgTimer& t = make("/mini_index.html");
    TfrmSystemMsg* popup = slidIn(t);
    ASSERT_TRUE(popup);
    QSignalSpy slid(popup, &TfrmSystemMsg::slidIn);
    QSignalSpy loaded(popup->wbSystemMsg, &QWebEngineView::loadFinished);
    popup->wbSystemMsg->reload();
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_TRUE(loaded.first().first().toBool());
    QTest::qWait(50);
    EXPECT_FALSE(popup->sliding());
    EXPECT_EQ(popup->pos(), corner());
    EXPECT_EQ(slid.count(), 0);
}

// While the player is full screen the due minute comes again each minute;
// the popup follows at the first tick after full screen ends.
TEST_F(SystemMsgTest, WaitsWhileFullScreen) {
    SystemMsgTimer& t = make("/mini_index.html");
    fullScreen = true;
    tick(t, 10);
    EXPECT_EQ(t.frmSystemMsg(), nullptr);
    EXPECT_EQ(t.systemMsgMinutes(), 2);
    fullScreen = false;
    t.TimerSystemMsgTimer();
    ASSERT_NE(t.frmSystemMsg(), nullptr);
    QSignalSpy slid(t.frmSystemMsg(), &TfrmSystemMsg::slidIn);
    EXPECT_TRUE(slid.wait(20000));
}

// No popup for a sibling window or a page that is down; a page that
// redirects loads out of sight and stays there.
TEST_F(SystemMsgTest, PagesThatKeepThePopupAway) {
    sibling = true;
    SystemMsgTimer& withSibling = make("/mini_index.html");
    tick(withSibling, 3);
    EXPECT_EQ(withSibling.frmSystemMsg(), nullptr);

    sibling = false;
    SystemMsgTimer& missing = make("/gone.html");
    tick(missing, 3);
    EXPECT_EQ(missing.frmSystemMsg(), nullptr);

    SystemMsgTimer& moved = make("/moved.html");
    tick(moved, 3);
    TfrmSystemMsg* popup = moved.frmSystemMsg();
    ASSERT_NE(popup, nullptr);
    QSignalSpy loaded(popup->wbSystemMsg, &QWebEngineView::loadFinished);
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_TRUE(popup->wbSystemMsg->url().path().endsWith(QLatin1String("other.html")));
    QTest::qWait(200);
    EXPECT_EQ(popup->tag(), 0);
    EXPECT_EQ(popup->y(), hiddenTop());
    EXPECT_FALSE(popup->Timer1->isActive());

    // The next trigger reuses the popup that never came up.
    tick(moved, 360);
    EXPECT_EQ(moved.frmSystemMsg(), popup);

    // The site went down between the probe and the load: the browser's error
    // page stands at the configured address, and stays out of sight too.
    TfrmSystemMsg down(&owner);
    QSignalSpy failed(down.wbSystemMsg, &QWebEngineView::loadFinished);
    down.loadPage(QStringLiteral("http://127.0.0.1:1/mini_index.html"));
    ASSERT_TRUE(failed.wait(20000));
    EXPECT_FALSE(failed.first().first().toBool());
    QTest::qWait(200);
    EXPECT_EQ(down.tag(), 0);
    EXPECT_EQ(down.y(), hiddenTop());
}

// The address in capitals is still the page the browser shows in lower case.
TEST_F(SystemMsgTest, CapitalAddressMatches) {
    SystemMsgTimer::Setup setup;
    setup.pageUrl = QString::fromStdString(site.url("/mini_index.html"))
                        .replace(QLatin1String("http://"), QLatin1String("HTTP://"));
    setup.siblingWindowExists = [] { return false; };
    SystemMsgTimer t(owner, std::move(setup));
    tick(t, 3);
    ASSERT_NE(t.frmSystemMsg(), nullptr);
    QSignalSpy slid(t.frmSystemMsg(), &TfrmSystemMsg::slidIn);
    EXPECT_TRUE(slid.wait(20000));
}

// The right button never reaches the popup's page, nor that of a second
// popup after the first is gone.
TEST_F(SystemMsgTest, PopupPageGetsNoRightButton) {
    SystemMsgTimer& t = make("/mini_index.html");
    for (int round = 0; round < 2; ++round) {
        QPointer<TfrmSystemMsg> popup = slidIn(t);
        ASSERT_TRUE(popup);
        QWidget* render = popup->wbSystemMsg->focusProxy();
        ASSERT_TRUE(render);
        const QPointF at(20, 50);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent right(type, at, render->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                              {});
            EXPECT_TRUE(events.ApplicationEvents1Message(render, &right));
            QMouseEvent left(type, at, render->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
            EXPECT_FALSE(events.ApplicationEvents1Message(render, &left));
        }
        EXPECT_EQ(popup->wbSystemMsg->contextMenuPolicy(), Qt::NoContextMenu);
        popup->close();
        for (int i = 0; i < 200 && popup; ++i)
            QTest::qWait(10);
        ASSERT_FALSE(popup);
        tick(t, 357); // the next trigger: three ticks on in slidIn
    }
}

} // namespace
