// The main window's site pages against a loopback site: the home, knowledge
// and tools buttons with their offline fallback and without reloading the
// page shown, the status-bar strip, programme links in the home page, the
// commands that leave the program, and the border rule of the audio pane.
#include "ui/TfrmMain.h"

#include "CatalogXml.h"
#include "LoopbackHttpServer.h"
#include "TempTree.h"
#include "TestInstallation.h"
#include "app/Configuration.h"
#include "catalog/CatalogModel.h"
#include "delivery/ContentAddress.h"
#include "delivery/TextCipher.h"
#include "platform/ProcessVolume.h"
#include "platform/gui/TopLevelWindow.h"
#include "playback/PlayController.h"
#include "ui/PlayerPage.h"
#include "ui/SiteCommands.h"
#include "ui/StatusBar.h"
#include "ui/TopBar.h"
#include "ui/TreeColumn.h"
#include "ui/WebPane.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <gtest/gtest.h>
#include <mutex>
#include <xcb/xcb.h>

using namespace kavimo;
using kavimo::test::catalogDocument;
using kavimo::test::catalogEntry;
using kavimo::test::LoopbackHttpServer;
using kavimo::test::TempTree;
using kavimo::test::layOutInstallation;

namespace {

std::string linkTo(const char* element, const char* id, const QString& rest,
                   const char* marker = "TJID_", const char* target = "") {
    return std::string("<a id=\"") + element + "\" target=\"" + target + "\" href=\"" + marker +
           EncipherText(QString::fromLatin1(id), contentKey).toLower().toStdString() +
           rest.toStdString() + "\">" + element + "</a>\n";
}

// The site: pages, a page that moved, 404 for anything else. It counts the
// requests for each path (the reachability probe and the pane's own load).
class Site {
  public:
    Site()
        : server([this](const std::string&, const std::string& path) {
              std::lock_guard lock(m_mutex);
              ++m_hits[path];
              return answer(path);
          }) {}

    QString url(const char* path) const { return QString::fromStdString(server.url(path)); }
    int hits(const std::string& path) {
        std::lock_guard lock(m_mutex);
        return m_hits[path];
    }

  private:
    LoopbackHttpServer::Response answer(const std::string& path) {
        auto page = [](const std::string& body) {
            return LoopbackHttpServer::Response{
                200,
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                "<body style=\"border:3px solid red\">" +
                    body + "</body></html>",
                {{"Content-Type", "text/html; charset=utf-8"}}};
        };
        if (path == "/home.html")
            return page("<p>首页</p>\n" + linkTo("inTree", "31", "_拔萝卜_4_3", "tjid_") +
                        linkTo("notInTree", "99", "_小 猫_4_7") +
                        linkTo("threeFields", "31", "_x_4") +
                        linkTo("newWindow", "11", "_小星星_4_1", "TJID_", "_blank"));
        if (path == "/knowledge.html" || path == "/ad.html" || path == "/elsewhere.html" ||
            path == "/mp3_22.html")
            return page(path);
        if (path == "/moved.html")
            return {302, "", {{"Location", "/elsewhere.html"}}};
        return {404, "<html><body>not here</body></html>", {}};
    }

    std::mutex m_mutex;
    std::map<std::string, int> m_hits;
    LoopbackHttpServer server;
};

class SitePagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 0 F1, 1 小星星 (11), 2 两只老虎 (12), 3 F2, 4 拔萝卜 (31)
        tree.write("prog/Resource/xml/22.xml",
                   catalogDocument(
                       catalogEntry("0", "1", "", "F1") + catalogEntry("4", "11", "1", "小星星") +
                       catalogEntry("4", "12", "1", "两只老虎") + catalogEntry("0", "3", "", "F2") +
                       catalogEntry("4", "31", "3", "拔萝卜")));
        for (const char* copy :
             {"cache/22/11.flv", "cache/22/12.flv", "cache/22/31.flv", "dl/小%20猫.flv"})
            tree.write(QString::fromUtf8(copy), QByteArray());

        layOutInstallation(tree, config, "[Info]\r\n1=4\r\n22=2\r\n");
        config.HomePageUrl = site.url("/home.html");
        config.KnowledgePageUrl = site.url("/knowledge.html");
        config.ToolsPageUrl = site.url("/tools.html"); // 404
        config.SiteBaseUrl = QStringLiteral("http://127.0.0.1:1/");
        config.ClientId = 7;
    }

    void TearDown() override {
        window.reset();
        ProcessVolume::instance().setValue(0xffffffffu);
    }

    TfrmMain& open() {
        TfrmMainHooks hooks;
        hooks.login = [](std::int32_t, const QByteArray&) {};
        window = std::make_unique<TfrmMain>(config, nullptr, std::move(hooks));
        SiteShell shell;
        shell.open = [this](const QString& target) {
            shell_ << "open " + target;
            return true;
        };
        shell.start = [this](const QString& program) {
            shell_ << "start " + program;
            return true;
        };
        shell.raiseSibling = [this] {
            shell_ << QStringLiteral("raise");
            return siblingRuns;
        };
        shell.message = [this](const QString& text) { shell_ << "message " + text; };
        window->siteCommands().setShell(shell);
        return *window;
    }

    WebPane* pane(const char* name) { return window->findChild<WebPane*>(name); }
    QWidget* shownPage() {
        return window->findChild<QStackedWidget*>("PageControl1")->currentWidget();
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    // Waits for the pane to have loaded address (a site address or a file).
    bool waitForPage(WebPane* web, const QUrl& address) {
        return QTest::qWaitFor(
            [&] { return web->url() == address && web->readyState() == WebPane::Complete; }, 15000);
    }

    QVariant evaluate(WebPane* web, const QString& script) {
        QVariant result;
        bool done = false;
        web->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        return result;
    }

    TempTree tree;
    Site site;
    Configuration config;
    QStringList shell_;
    bool siblingRuns = false;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(SitePagesTest, SitePagesFallBackOfflineAndThePageShownIsNotLoadedAgain) {
    config.KnowledgePageUrl = QStringLiteral("http://127.0.0.1:1/knowledge.html"); // refused
    TfrmMain& w = open();
    w.show();
    WebPane* web = pane("wbMain");
    const QUrl home(config.HomePageUrl), offline = QUrl::fromLocalFile(config.OfflinePage);
    ASSERT_TRUE(waitForPage(web, home));
    TopBar& top = w.topBar();
    SiteCommands& site_ = w.siteCommands();
    EXPECT_EQ(site_.loadedSitePage(), 0);

    // Home is shown already: only the page and the marker.
    const int homeHits = site.hits("/home.html");
    click(top.sbtnMusic);
    click(top.sbtnMain);
    EXPECT_EQ(shownPage(), web);
    EXPECT_EQ(top.imgCurPos->x(), 236);
    QTest::qWait(200);
    EXPECT_EQ(site.hits("/home.html"), homeHits);

    const struct {
        QToolButton* button;
        int page;
        QUrl shows;
        int marker;
    } rows[] = {
        {top.sbtnknowledge, 1, offline, 620}, // the site does not answer
        {top.sbtnTools, 2, offline, 684},     // 404
        {top.sbtnMain, 0, home, 236},         // tried again after another page
        {top.sbtnTools, 2, offline, 684},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button->objectName().toStdString());
        click(row.button);
        EXPECT_EQ(shownPage(), web);
        EXPECT_EQ(site_.loadedSitePage(), row.page);
        EXPECT_EQ(top.imgCurPos->x(), row.marker);
        EXPECT_TRUE(waitForPage(web, row.shows)) << web->url().toString().toStdString();
    }
    EXPECT_GT(site.hits("/home.html"), homeHits);

    // Back from the player to the same site page: nothing loads.
    const int toolsHits = site.hits("/tools.html");
    click(top.sbtnMusic);
    EXPECT_EQ(shownPage(), &w.playerPage());
    click(top.sbtnTools);
    EXPECT_EQ(shownPage(), web);
    QTest::qWait(200);
    EXPECT_EQ(site.hits("/tools.html"), toolsHits);
    EXPECT_EQ(web->url(), offline);
}

TEST_F(SitePagesTest, StripStaysOnlyWhileItShowsItsOwnPage) {
    const struct {
        QString address;
        bool stays;
    } rows[] = {
        {site.url("/ad.html"), true},
        // The address is compared without regard to letter case.
        {site.url("/ad.html").replace("http://", "HTTP://"), true},
        // Answered through a redirection: shown at start, hidden once loaded.
        {site.url("/moved.html"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address.toStdString());
        config.StatusBarAdUrl = row.address;
        TfrmMain& w = open();
        StatusBar& bar = w.statusBar();
        EXPECT_TRUE(bar.pnlStatusBarAds->isVisibleTo(&w));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar.wbBottom->readyState() == WebPane::Complete; },
                                    15000));
        QTest::qWait(50);
        EXPECT_EQ(bar.pnlStatusBarAds->isVisibleTo(&w), row.stays);
        window.reset();
    }

    // A later page that fails hides a shown strip.
    config.StatusBarAdUrl = site.url("/ad.html");
    TfrmMain& w = open();
    StatusBar& bar = w.statusBar();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bar.wbBottom->readyState() == WebPane::Complete; }, 15000));
    EXPECT_TRUE(bar.pnlStatusBarAds->isVisibleTo(&w));
    bar.wbBottom->navigate(site.url("/gone.html"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar.pnlStatusBarAds->isVisibleTo(&w); }, 15000));
    EXPECT_FALSE(bar.wbBottom->loadSucceeded());
}

TEST_F(SitePagesTest, ProgrammeLinksPlayInsteadOfOpening) {
    TfrmMain& w = open();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    WebPane* web = pane("wbMain");
    const QUrl home(config.HomePageUrl);
    ASSERT_TRUE(waitForPage(web, home));
    TopBar& top = w.topBar();
    catalog::CatalogModel& model = w.catalogModel();
    auto follow = [&](const char* link) {
        const ContentItemPtr before = w.player().currentItem();
        web->setFocus(); // as a click on the link gives it
        evaluate(web, QStringLiteral("document.getElementById('%1').click()").arg(link));
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.player().currentItem() != before; }, 5000))
            << link;
    };

    // Before any channel: the tree is empty, the link's item plays, and the
    // focus leaves the page for the tree, not for the search box (which
    // would lose its placeholder).
    follow("notInTree");
    EXPECT_EQ(w.player().currentItem()->id, "99");
    EXPECT_EQ(shownPage(), &w.playerPage());
    EXPECT_EQ(w.treeColumn().edtkey->text(), "搜索关键词");

    click(top.sbtnMain);
    click(top.sbtnMusic); // the channel's tree, its remembered programme 12 playing
    ASSERT_EQ(w.player().currentItem()->id, "12");
    click(top.sbtnMain);
    ASSERT_EQ(shownPage(), web);

    // In the tree, marker in lower case: the node is selected, its folder
    // opened, and the node's own item plays and is remembered.
    follow("inTree");
    EXPECT_EQ(shownPage(), &w.playerPage());
    EXPECT_EQ(top.imgCurPos->x(), 300);
    EXPECT_EQ(model.selected(), 4);
    EXPECT_TRUE(model.isExpanded(3));
    EXPECT_FALSE(model.isExpanded(0));
    EXPECT_EQ(w.player().currentItem(), model.item(4));
    EXPECT_TRUE(TempTree::read(config.LocalIniPath).contains("22=4"));
    QTest::qWait(300); // the page stays
    EXPECT_EQ(web->url(), home);

    // Not in the tree: the tree closes without a selection and the link's
    // own item plays, its name decoded except for the blank.
    click(top.sbtnMain);
    follow("notInTree");
    EXPECT_EQ(shownPage(), &w.playerPage());
    EXPECT_EQ(model.selected(), catalog::NoNode);
    for (int node = 0; node < model.count(); ++node)
        EXPECT_FALSE(model.isExpanded(node)) << node;
    ContentItemPtr played = w.player().currentItem();
    ASSERT_TRUE(played);
    EXPECT_EQ(played->id, "99");
    EXPECT_EQ(played->name, QString::fromUtf8("小%20猫"));
    EXPECT_EQ(played->type, "4");
    EXPECT_EQ(played->parentId, "7");
    // Played from its downloaded copy, found by that name.
    EXPECT_TRUE(w.player().itemIsLocal());

    // A link for a new window is a link too.
    click(top.sbtnMain);
    follow("newWindow");
    EXPECT_EQ(w.player().currentItem(), model.item(1));
    EXPECT_EQ(shownPage(), &w.playerPage());
    EXPECT_EQ(web->url(), home);

    // Three fields: no programme; the page opens the address.
    click(top.sbtnMain);
    played = w.player().currentItem();
    evaluate(web, QStringLiteral("document.getElementById('threeFields').click()"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return web->url().path().startsWith(QLatin1String("/TJID_")); }, 15000));
    EXPECT_EQ(w.player().currentItem(), played);
    EXPECT_EQ(shownPage(), web);
}

TEST_F(SitePagesTest, CommandsThatLeaveTheProgram) {
    config.QqOnlineUrl = QStringLiteral("http://qq.example/service");
    TfrmMain& w = open();
    const QString home = SiteCommands::siteHomeAddress();
    const QString sibling = tree.path("kavimoreta");
    EXPECT_EQ(SiteCommands::siblingProgramPath(config.ProgramFolder), sibling);

    w.topBar().N8->trigger();
    QTest::mouseClick(w.statusBar().lblWeb, Qt::LeftButton);
    click(w.statusBar().sbtnQQOnline);
    EXPECT_EQ(shell_,
              (QStringList{"open " + home, "open " + home, "open http://qq.example/service"}));
    EXPECT_TRUE(w.statusBar().lblWeb->text().contains(home));

    // No sibling program: where to get it, and the site.
    shell_.clear();
    click(w.topBar().sbtnMore);
    EXPECT_EQ(shell_,
              (QStringList{"message 更多资源请到卡维莫网(" + home + ")下载安装!", "open " + home}));

    // Installed: raised when it runs, started otherwise, never both.
    tree.write("kavimoreta", "#!/bin/sh\n");
    shell_.clear();
    click(w.topBar().sbtnMore);
    EXPECT_EQ(shell_, (QStringList{"raise", "start " + sibling}));
    shell_.clear();
    siblingRuns = true;
    click(w.topBar().sbtnMore);
    EXPECT_EQ(shell_, QStringList{"raise"});
}

TEST_F(SitePagesTest, AudioPageLosesItsBorderWhenLoaded) {
    config.Mp3PageUrl = site.url("/mp3");
    TfrmMain& w = open();
    w.show();
    WebPane* mp3 = pane("wbMp3");
    mp3->navigate(site.url("/mp3_22.html"));
    ASSERT_TRUE(waitForPage(mp3, QUrl(site.url("/mp3_22.html"))));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return evaluate(mp3, "document.body.style.borderStyle").toString() == "none"; },
        5000));
    EXPECT_EQ(evaluate(mp3, "document.body.getAttribute('scroll')").toString(), "auto");
    // The border's width and colour stay as the page has them.
    EXPECT_EQ(evaluate(mp3, "document.body.style.borderColor").toString(), "red");
}

// The sibling program's window is found by class and title among the
// top-level windows of the X server, and shown and raised as it is.
TEST(TopLevelWindowTest, FindsTheSiblingByClassAndTitleAndRaisesIt) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X server";
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto atom = [&](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, std::uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply->atom;
        free(reply);
        return a;
    };
    const xcb_atom_t netName = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
    auto window = [&](const QByteArray& wmClass, const QByteArray& title) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            wmClass.size(), wmClass.constData());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netName, utf8, 8, title.size(),
                            title.constData());
        return w;
    };
    const QByteArray sibling("kavimoreta\0TfrmMain\0", 20);
    window(sibling, "卡维莫精品版");                         // another title
    window(QByteArray("kavimoreta\0Other\0", 17), "卡维莫"); // another class
    const xcb_window_t wanted = window(sibling, "卡维莫");
    xcb_flush(c);

    const auto found = findTopLevelWindow(c, "TfrmMain", QString::fromUtf8("卡维莫"));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, wanted);
    EXPECT_FALSE(findTopLevelWindow(c, "TfrmMain", QString::fromUtf8("卡维")));

    raiseWindow(c, *found);
    auto* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, wanted), nullptr);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->map_state, XCB_MAP_STATE_VIEWABLE);
    free(attributes);
    xcb_disconnect(c);
}

} // namespace
