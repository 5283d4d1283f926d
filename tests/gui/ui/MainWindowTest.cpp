// The real main window on a small installation: its start-up order and what
// each step leaves behind, the channel buttons and the marker, the frame's
// buttons, the skin's coverage and the names of its controls. The engine is
// the real library; nothing it is asked needs the network.
#include "ui/TfrmMain.h"

#include "LoopbackHttpServer.h"
#include "CatalogXml.h"
#include "TempTree.h"
#include "TestInstallation.h"
#include "app/Configuration.h"
#include "app/SharedRoutines.h"
#include "platform/ProcessVolume.h"
#include "playback/PlayController.h"
#include "ui/CatalogTreeView.h"
#include "ui/FrameButton.h"
#include "ui/PlayerPage.h"
#include "ui/SiteCommands.h"
#include "ui/Skin.h"
#include "ui/StatusBar.h"
#include "ui/TfrmSystemMsg.h"
#include "ui/TopBar.h"
#include "ui/TransportBar.h"
#include "ui/TreeColumn.h"
#include "ui/WebPane.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>

using namespace kavimo;
using kavimo::test::TempTree;
using kavimo::test::layOutInstallation;
using kavimo::test::catalogDocument;
using kavimo::test::catalogEntry;

namespace {

// An installation with two channels' catalogs; nothing answers the site's
// addresses unless a test serves them.
class MainWindowTest : public ::testing::Test {
  protected:
    // Channel 22 gets two folders holding three programmes, and channel 21 gets one programme at
    // the top level.
    void SetUp() override {
        // 0 F1, 1 小星星 (11), 2 两只老虎 (12), 3 F2, 4 拔萝卜 (31)
        tree.write("prog/Resource/xml/22.xml",
                   catalogDocument(catalogEntry("0", "1", "", "F1") + catalogEntry("4", "11", "1", "小星星") +
                            catalogEntry("4", "12", "1", "两只老虎") + catalogEntry("0", "3", "", "F2") +
                            catalogEntry("4", "31", "3", "拔萝卜")));
        tree.write("prog/Resource/xml/21.xml", catalogDocument(catalogEntry("4", "51", "", "a o e")));
        // Local copies, so that playing needs neither engine nor network.
        for (const char* copy :
             {"cache/22/11.flv", "cache/22/12.flv", "cache/22/31.flv", "cache/21/51.flv"})
            tree.write(copy, QByteArray());

        // CRLF line ends. Key 1 matches RunCount and is expected as 1=5 after the build; 22=2 is
        // the row later replayed as programme 12.
        layOutInstallation(tree, config, "[Info]\r\n1=4\r\n22=2\r\n");
        config.HomePageUrl = QStringLiteral("http://127.0.0.1:1/22/1.html");
        config.SiteBaseUrl = QStringLiteral("http://127.0.0.1:1/");
        config.ClientId = 7;
        config.RunCount = 4;
        config.playMode = QStringLiteral("2");
    }

    // The window goes first, so its teardown steps are still recorded into steps. The process
    // volume is restored for the next test.
    void TearDown() override {
        window.reset();
        ProcessVolume::instance().setValue(0xffffffffu);
    }

    // hooks.step records each build step in order, and the login hook only counts calls. The quiet
    // shell is installed once the constructor returns.
    TfrmMain& open() {
        TfrmMainHooks hooks;
        hooks.step = [this](const QString& step) { steps << step; };
        hooks.login = [this](std::int32_t, const QByteArray&) { ++logins; };
        window = std::make_unique<TfrmMain>(config, nullptr, std::move(hooks));
        // Nothing leaves the test: no browser, no program, no message box.
        SiteShell quiet;
        quiet.open = [](const QString&) { return true; };
        quiet.start = [](const QString&) { return true; };
        quiet.raiseSibling = [] { return false; };
        quiet.message = [](const QString&) {};
        window->siteCommands().setShell(quiet);
        return *window;
    }

    // The first descendant with that object name, or nullptr.
    template <class W> W* find(const char* name) {
        return window->findChild<W*>(QString::fromLatin1(name));
    }

    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    // Polls up to 200 × 10 ms for the count; true only when the count is exactly reached after the
    // extra 50 ms.
    bool waitForLogins(int count) {
        for (int i = 0; i < 200 && logins.load() < count; ++i)
            QTest::qWait(10);
        QTest::qWait(50); // and no second one follows
        return logins.load() == count;
    }

    QWidget* shownPage() { return find<QStackedWidget>("PageControl1")->currentWidget(); }

    TempTree tree;
    Configuration config;
    QStringList steps;
    std::atomic<int> logins{0};
    std::unique_ptr<TfrmMain> window;
};

// The build steps in the order the constructor reports them through hooks.step; later tests insert
// into this list or append to it.
const QStringList kBuildSteps{"SetThreadLocale",
                              "WindowMaximized",
                              "IncrementRunCount",
                              "applyEditionLayout",
                              "searchPlaceholder",
                              "PageControl1",
                              "tv1",
                              "Initkavimoreta",
                              "lblSysVersion",
                              "createMediaPlayer",
                              "showPlayMode",
                              "LoadSystemVolume",
                              "sbtnQQOnline",
                              "StatusBarAds"};

TEST_F(MainWindowTest, BuildsInOrderAndEachStepLeavesItsMark) {
    ProcessVolume::instance().setChannels(0x6300, 0x6300); // level 99
    TfrmMain& w = open();
    EXPECT_EQ(steps, kBuildSteps);

    EXPECT_EQ(w.caption(), "精品版");
    EXPECT_EQ(w.topBar().lblEditionTitle->text(), "精品版");
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(config.isMaximized);
    // Maximised, so the restore button shows and the maximise one is hidden.
    EXPECT_FALSE(w.topBar().limgMax->isVisibleTo(&w));
    EXPECT_TRUE(w.topBar().limgNor->isVisibleTo(&w));
    EXPECT_EQ(TempTree::read(config.LocalIniPath).contains("1=5"), true);
    EXPECT_EQ(w.treeColumn().edtkey->text(), "搜索关键词");
    EXPECT_EQ(shownPage(), find<QWidget>("wbMain"));
    EXPECT_EQ(w.statusBar().lblSysVersion->text(), "卡维莫版本:" + GetVersionText());
    EXPECT_EQ(w.statusBar().lblSysVersion->accessibleName(), w.statusBar().lblSysVersion->text());

    // Play mode 2: its glyph's name on the button, its item alone checked.
    TransportBar& bar = w.playerPage().transportBar();
    EXPECT_EQ(bar.sbtnPlayMode->accessibleName(), "单曲循环");
    EXPECT_FALSE(bar.sbtnPlayMode->icon().isNull());
    EXPECT_EQ((QList<bool>{bar.N13->isChecked(), bar.N14->isChecked(), bar.N15->isChecked(),
                           bar.N16->isChecked()}),
              (QList<bool>{false, false, true, false}));

    // The slider shows the process volume (its top is full volume), and the
    // level it keeps in its tag does not take it out of the skin.
    EXPECT_EQ(bar.TrackBar2->value(), 255 - 99);
    // The tag holds level 99 itself, while the slider value is inverted to 255 - 99 = 156.
    EXPECT_EQ(bar.TrackBar2->property("tag").toInt(), 99);
    EXPECT_TRUE(bar.TrackBar2->property(Skin::Property).toBool());

    // Neither the QQ service nor a reachable advertisement.
    EXPECT_FALSE(w.statusBar().sbtnQQOnline->isVisibleTo(&w));
    EXPECT_FALSE(w.statusBar().pnlStatusBarAds->isVisibleTo(&w));
    EXPECT_TRUE(w.statusBar().lblWeb->isVisibleTo(&w));

    // Torn down: the audio player before the engine.
    window.reset();
    // steps keeps growing after the build; mid skips the 14 build steps to see teardown only.
    EXPECT_EQ(steps.mid(kBuildSteps.size()),
              (QStringList{"releaseMediaPlayer", "UnInitkavimoreta"}));
}

TEST_F(MainWindowTest, OneChannelEditionLoadsItsCatalogBeforeTheEngine) {
    config.Edition = 21;
    TfrmMain& w = open();
    QStringList expected = kBuildSteps;
    // Initkavimoreta sits at index 7 of the 14 steps, so reloadCatalog becomes step 7 and
    // Initkavimoreta moves to 8.
    expected.insert(expected.indexOf("Initkavimoreta"), "reloadCatalog");
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(config.Edition, 21);
    EXPECT_EQ(w.caption(), "学拼音");
    EXPECT_EQ(w.topBar().lblEditionTitle->text(), "学拼音");
    EXPECT_EQ(w.catalogModel().count(), 1);
    // Loaded at start, yet a switch to the channel is not a switch to the
    // channel shown.
    EXPECT_EQ(w.navigator().currentChannel(), -1);

    TopBar& top = w.topBar();
    // Of channels 21 to 25, only channel 21's button shows.
    for (int channel = 21; channel <= 25; ++channel)
        EXPECT_EQ(top.channelButton(channel)->isVisibleTo(&w), channel == 21) << channel;
    // The visible buttons close up from 274 in 64-pixel steps: 274, 338, 402, 466.
    EXPECT_EQ(top.sbtnSpell->x(), 274);
    EXPECT_EQ((QList<int>{top.sbtnknowledge->x(), top.sbtnTools->x(), top.sbtnMore->x()}),
              (QList<int>{338, 402, 466}));
    QLabel* hint = w.playerPage().transportBar().lblHint;
    EXPECT_TRUE(hint->isVisibleTo(&w.playerPage().transportBar()));
    EXPECT_EQ(hint->text(), "提示:\"练\"暂不可用");
}

TEST_F(MainWindowTest, AnEditionOutsideTheChannelsRunsAsTheFullOne) {
    config.Edition = 7;
    TfrmMain& w = open();
    // An edition outside the channels is reset to 0 in config.
    EXPECT_EQ(config.Edition, 0);
    EXPECT_FALSE(steps.contains("reloadCatalog"));
    EXPECT_EQ(w.caption(), "精品版");
    // Designed lefts are 210 + 64 × i, each button 60 wide and 58 high at y 20.
    const int designed[] = {210, 274, 338, 402, 466, 530, 594, 658, 722};
    const char* names[] = {"sbtnMain",    "sbtnMusic",     "sbtnSpell", "sbtnWord", "stbnNumber",
                           "sbtnEnglish", "sbtnknowledge", "sbtnTools", "sbtnMore"};
    for (int i = 0; i < 9; ++i) {
        auto* b = find<QToolButton>(names[i]);
        ASSERT_TRUE(b) << names[i];
        EXPECT_EQ(b->geometry(), QRect(designed[i], 20, 60, 58)) << names[i];
        EXPECT_TRUE(b->isVisibleTo(&w)) << names[i];
    }
}

TEST_F(MainWindowTest, QqButtonAndAdvertisementFollowTheConfiguration) {
    test::LoopbackHttpServer site([](const std::string&, const std::string&) {
        return test::LoopbackHttpServer::Response{200, "<html><body>ad</body></html>", {}};
    });
    // The QQ address only has to be configured; the ad address is served, so the panel shows.
    config.QqOnlineUrl = QStringLiteral("http://127.0.0.1:1/qq");
    config.StatusBarAdUrl = QString::fromStdString(site.url("/ad.html"));
    TfrmMain& w = open();
    EXPECT_TRUE(w.statusBar().sbtnQQOnline->isVisibleTo(&w));
    EXPECT_TRUE(w.statusBar().pnlStatusBarAds->isVisibleTo(&w));
    EXPECT_EQ(w.statusBar().wbBottom->geometry(), QRect(0, 0, 460, 27));
    // The ad panel starts at x 200 with width 460, and its browser fills it from 0, 0.
    EXPECT_EQ(w.statusBar().pnlStatusBarAds->geometry(), QRect(200, 0, 460, 27));
    // At least one request shows that the ad page was actually fetched.
    EXPECT_GE(site.requestCount(), 1);
}

TEST_F(MainWindowTest, HomePageAndLoginStartOnceAtTheFirstShow) {
    TfrmMain& w = open();
    // Building alone starts neither the home page nor the login.
    EXPECT_FALSE(steps.contains("StartHomeAndLogin"));
    EXPECT_TRUE(waitForLogins(0));
    w.show();
    w.hide();
    w.show();
    // show, hide, show: the start runs only at the first show.
    EXPECT_EQ(steps.count("StartHomeAndLogin"), 1);
    EXPECT_TRUE(waitForLogins(1));
    // The site does not answer: the offline page instead.
    auto* web = find<QWidget>("wbMain");
    // The port 1 home page fails to load, so the pane is expected to end on the offline file's
    // URL.
    const QUrl offline = QUrl::fromLocalFile(config.OfflinePage);
    // The pane takes the address once the load commits.
    for (int i = 0; i < 1000 && web->property("url").toUrl() != offline; ++i)
        QTest::qWait(10);
    EXPECT_EQ(web->property("url").toUrl(), offline);
}

TEST_F(MainWindowTest, StartedHiddenStartsHomePageAndLoginWhileBuilding) {
    config.StartedHidden = true;
    TfrmMain& w = open();
    // Started hidden, the start is the last build step, and a later show does not repeat it.
    EXPECT_EQ(steps.last(), "StartHomeAndLogin");
    EXPECT_EQ(steps.mid(0, kBuildSteps.size()), kBuildSteps);
    EXPECT_TRUE(waitForLogins(1));
    w.show();
    EXPECT_EQ(steps.count("StartHomeAndLogin"), 1);
    EXPECT_TRUE(waitForLogins(1));
}

TEST_F(MainWindowTest, ChannelButtonReplaysTheRememberedProgrammeAndTheMarkerFollows) {
    TfrmMain& w = open();
    w.show();
    TopBar& top = w.topBar();
    // The marker is 9 wide and centred under sbtnMain: 210 + (60 - 9) / 2 = 210 + 25.5, which
    // rounds to even, 26, giving 236.
    EXPECT_EQ(top.imgCurPos->geometry(), QRect(236, 75, 9, 8));

    click(top.sbtnMusic);
    EXPECT_EQ(shownPage(), &w.playerPage());
    // Under sbtnMusic at 274, the marker is at 274 + 26 = 300.
    EXPECT_EQ(top.imgCurPos->pos(), QPoint(274 + 26, 75));
    const ContentItemPtr played = w.player().currentItem();
    ASSERT_TRUE(played);
    // Row 2 of channel 22 is 两只老虎, id 12.
    EXPECT_EQ(played->id, "12"); // local.ini: 22=2
    // Kept so that the same item object after the second click proves the catalog was not
    // reloaded.
    const ContentItemPtr firstNode = w.catalogModel().item(0);

    // Home, then the shown channel again: the player page as it was,
    // nothing reloaded or replayed.
    click(top.sbtnMain);
    EXPECT_EQ(shownPage(), find<QWidget>("wbMain"));
    EXPECT_EQ(top.imgCurPos->pos(), QPoint(236, 75));
    click(top.sbtnMusic);
    EXPECT_EQ(shownPage(), &w.playerPage());
    EXPECT_EQ(w.player().currentItem(), played);
    EXPECT_EQ(w.catalogModel().item(0), firstNode);
    EXPECT_FALSE(w.playerPage().transportBar().lblHint->isVisibleTo(&w.playerPage()));
}

TEST_F(MainWindowTest, ChannelWithoutPracticeShowsItsHintEachTime) {
    TfrmMain& w = open();
    w.show();
    TopBar& top = w.topBar();
    QLabel* hint = w.playerPage().transportBar().lblHint;
    click(top.sbtnSpell);
    // Channel 21's only programme, 51, plays.
    EXPECT_EQ(w.player().currentItem()->id, "51");
    EXPECT_TRUE(hint->isVisibleTo(&w.playerPage()));
    click(top.sbtnMusic);
    EXPECT_FALSE(hint->isVisibleTo(&w.playerPage()));
    click(top.sbtnSpell);
    click(top.sbtnMain);
    // Hidden by hand, so that its reappearance proves the click on the shown channel shows it
    // again.
    hint->hide();
    click(top.sbtnSpell); // the channel shown: the hint again, no replay
    EXPECT_TRUE(hint->isVisibleTo(&w.playerPage()));
    EXPECT_EQ(hint->text(), "提示:\"练\"暂不可用");
}

TEST_F(MainWindowTest, MarkerSitsCentredUnderEveryPageAndChannelButton) {
    TfrmMain& w = open();
    w.show();
    TopBar& top = w.topBar();
    const struct {
        QToolButton* button;
        int markerLeft;
    } rows[] = {{top.sbtnknowledge, 620}, {top.sbtnTools, 684}, {top.sbtnMusic, 300},
                {top.sbtnSpell, 364},     {top.sbtnWord, 428},  {top.stbnNumber, 492},
                {top.sbtnEnglish, 556},   {top.sbtnMain, 236}};
    // Each marker left is the button's left + 26; for example sbtnknowledge at 594 gives 620.
    for (const auto& row : rows) {
        click(row.button);
        EXPECT_EQ(top.imgCurPos->pos(), QPoint(row.markerLeft, 75))
            << row.button->objectName().toStdString();
    }
    // "更多资源" opens something else and leaves the marker.
    click(top.sbtnMore);
    EXPECT_EQ(top.imgCurPos->pos(), QPoint(236, 75));
    // An odd difference rounds half to even: (61 - 9) / 2 = 26, (62 - 9) / 2
    // = 26.5 -> 26, (64 - 9) / 2 = 27.5 -> 28.
    QToolButton probe(&top);
    for (const auto& [width, offset] : {std::pair{61, 26}, {62, 26}, {64, 28}}) {
        // The probe is a child of the top bar, so its x shares the marker's coordinates.
        probe.setGeometry(100, 20, width, 58);
        top.moveChannelMarker(&probe);
        EXPECT_EQ(top.imgCurPos->x(), 100 + offset) << width;
    }
}

TEST_F(MainWindowTest, WindowButtonsMenuAndLooks) {
    TfrmMain& w = open();
    w.show();
    TopBar& top = w.topBar();
    // Anchored to the top right corner at their designed distance.
    EXPECT_EQ(top.limgClose->geometry(), QRect(w.width() - 48, 0, 43, 19));
    EXPECT_EQ(top.limgMenu->geometry(), QRect(w.width() - 147, 0, 33, 19));

    click(top.limgNor);
    EXPECT_FALSE(config.isMaximized);
    EXPECT_FALSE(w.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(top.limgMax->isVisible());
    EXPECT_FALSE(top.limgNor->isVisible());
    click(top.limgMax);
    EXPECT_TRUE(config.isMaximized);
    EXPECT_TRUE(top.limgNor->isVisible());
    EXPECT_FALSE(top.limgMax->isVisible());

    // Normal, hover, pressed, hover again, normal when the mouse leaves.
    FrameButton* b = top.limgMin;
    // Look 1 is normal, 2 hover and 3 pressed.
    EXPECT_EQ(b->look(), 1);
    QTest::mouseMove(b, b->rect().center());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(b, &enter);
    EXPECT_EQ(b->look(), 2);
    QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
    EXPECT_EQ(b->look(), 3);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(b->width() + 5, 5)); // released outside
    EXPECT_EQ(b->look(), 2);
    // Released outside the button, the press returns to hover and does not minimise the window.
    EXPECT_FALSE(w.isMinimized());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    EXPECT_EQ(b->look(), 1);

    click(top.limgMenu);
    QMenu* menu = top.pMenu_MainMenu;
    EXPECT_TRUE(menu->isVisible());
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // "-" stands for the separator between 资源共享 and 关于....
    EXPECT_EQ(captions, (QStringList{"官方网站", "系统设置", "资源共享", "-", "关于..."}));
    menu->hide();

    // No close choice stored: the close button minimises.
    click(top.limgClose);
    EXPECT_TRUE(w.isMinimized());
}

TEST_F(MainWindowTest, SkinLeavesTag99ButtonsAlone) {
    TfrmMain& w = open();
    int exempt = 0;
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
        // Every button must carry the skin flag exactly when its tag is not 99.
        const bool tagged = b->property("tag").toInt() == 99;
        EXPECT_EQ(b->property(Skin::Property).toBool(), !tagged) << b->objectName().toStdString();
        exempt += tagged;
    }
    // The nine page and channel buttons and the two of the status bar.
    EXPECT_EQ(exempt, 11);
    for (const char* name : {"limgMenu", "limgMin", "limgMax", "limgNor", "limgClose"})
        EXPECT_FALSE(find<QWidget>(name)->property(Skin::Property).toBool()) << name;
    for (const char* name :
         {"btnPlay", "btnPre", "btnNext", "btnSound", "sbtnPlayMode", "sbtnFullScreen", "edtkey",
          "TrackBar2", "pMenuPlayMode", "pMenu_MainMenu", "pnlLeft"})
        EXPECT_TRUE(find<QWidget>(name)->property(Skin::Property).toBool()) << name;
    EXPECT_FALSE(w.styleSheet().isEmpty());
}

TEST_F(MainWindowTest, EveryControlCarriesItsDesignedNameAndWhatItReads) {
    open();
    const struct {
        const char* name;
        const char* reads; // nullptr: any non-empty text
    } rows[] = {
        {"tv1", "节目目录"},
        {"edtkey", nullptr},
        {"imgSearch", "搜索"},
        {"btnPlay", nullptr},
        {"btnPre", "上一首"},
        {"btnNext", "下一首"},
        {"lblStatus", "正在缓冲,请稍等"},
        {"lblTime", "00:00/00:00"},
        {"pnlPlayTrackBar", "进度条"},
        {"pnlLoadAll", "播放进度"},
        {"pnlLoadPercent", "已下载"},
        {"pnlPlayPos", "播放位置"},
        {"TrackBar2", "调节音量"},
        {"btnSound", "控制音量"},
        {"sbtnPlayMode", "单曲循环"},
        {"sbtnFullScreen", "全屏播放"},
        {"sbtnMain", "首页"},
        {"sbtnMusic", "听儿歌"},
        {"sbtnSpell", "学拼音"},
        {"sbtnWord", "识汉字"},
        {"stbnNumber", "学数学"},
        {"sbtnEnglish", "幼儿英语"},
        {"sbtnknowledge", "育儿知识"},
        {"sbtnTools", "工具箱"},
        {"sbtnMore", "更多资源"},
        {"limgMenu", "主菜单"},
        {"limgMin", "最小化"},
        {"limgMax", "最大化"},
        {"limgNor", "还原"},
        {"limgClose", "关闭"},
        {"lblEditionTitle", "精品版"},
        {"lblSysVersion", nullptr},
        {"lblWeb", nullptr},
        {"sbtnQQOnline", "QQ在线"},
        {"sbtnSystemSetting", "设置"},
        {"wbMain", "网页"},
        {"wbMp3", nullptr},
        {"wbBottom", nullptr},
        {"imgCurPos", nullptr},
        {"PageControl1", nullptr},
        {"pnlStatusBarAds", nullptr},
    };
    for (const auto& row : rows) {
        auto* c = find<QWidget>(row.name);
        ASSERT_TRUE(c) << row.name;
        // accessibleDescription carries the object name; accessibleName carries the spoken text.
        EXPECT_EQ(c->accessibleDescription(), row.name);
        if (row.reads)
            EXPECT_EQ(c->accessibleName(), QString::fromUtf8(row.reads)) << row.name;
        else
            EXPECT_FALSE(c->accessibleName().isEmpty()) << row.name;
        // A label with text must read exactly that text.
        if (auto* label = qobject_cast<QLabel*>(c); label && !label->text().isEmpty()) {
            EXPECT_EQ(label->accessibleName(), label->text()) << row.name;
        }
    }
}

// The news popup's timer runs from the window's creation; the popup belongs
// to the window, and its page gets no right button from the window's filter.
TEST_F(MainWindowTest, NewsPopupComesAtTheThirdMinute) {
    test::LoopbackHttpServer site([](const std::string&, const std::string& path) {
        if (path != "/mini_index.html")
            return test::LoopbackHttpServer::Response{404, "", {}};
        return test::LoopbackHttpServer::Response{200, "<html><body>news</body></html>", {}};
    });
    config.SystemMsgPageUrl = QString::fromStdString(site.url("/mini_index.html"));
    TfrmMain& w = open();
    SystemMsgTimer& news = w.systemMsg();
    EXPECT_TRUE(news.TimerSystemMsg->isActive());
    // One tick per minute; the three direct calls stand in for three minutes without waiting for
    // them.
    EXPECT_EQ(news.TimerSystemMsg->interval(), 60000);
    for (int minute = 1; minute <= 3; ++minute)
        news.TimerSystemMsgTimer();
    TfrmSystemMsg* popup = news.frmSystemMsg();
    ASSERT_TRUE(popup);
    // The popup is parented to the window, so it goes when the window is destroyed.
    EXPECT_EQ(popup->parentWidget(), &w);
    QSignalSpy slid(popup, &TfrmSystemMsg::slidIn);
    ASSERT_TRUE(slid.wait(20000));

    // An object's own filter runs after the application's: what it sees got
    // through.
    struct Seen : QObject {
        QList<Qt::MouseButton> buttons;
        // Returns false so every event passes on; presses are recorded only when the application
        // filter has let them through.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress)
                buttons << static_cast<QMouseEvent*>(e)->button();
            return false;
        }
    } seen;
    QWidget* render = popup->wbSystemMsg->focusProxy();
    ASSERT_TRUE(render);
    render->installEventFilter(&seen);
    QTest::mousePress(render, Qt::RightButton, {}, QPoint(30, 60));
    QTest::mouseRelease(render, Qt::RightButton, {}, QPoint(30, 60));
    QTest::mousePress(render, Qt::LeftButton, {}, QPoint(30, 60));
    QTest::mouseRelease(render, Qt::LeftButton, {}, QPoint(30, 60));
    render->removeEventFilter(&seen);
    // Only the left press got through; the right press was stopped before this filter.
    EXPECT_EQ(seen.buttons, QList<Qt::MouseButton>{Qt::LeftButton});
}

} // namespace
