#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QStackedWidget;
class QUrl;
class QWidget;

namespace kavimo {

struct Configuration;
class StatusBar;
class TopBar;
class WebPane;
namespace catalog {
class CatalogHost;
class CatalogModel;
class CatalogNavigator;
} // namespace catalog

// What the site commands hand to the desktop; tests put recorders here.
struct SiteShell {
    // Opens an address in the desktop's browser (the shell's "open").
    std::function<bool(const QString& target)> open;
    // Starts a program of its own, detached from this one.
    std::function<bool(const QString& program)> start;
    // Brings the sibling program's window to the front when it runs.
    std::function<bool()> raiseSibling;
    // The information box captioned "提示".
    std::function<void(const QString& text)> message;
    static SiteShell desktop();
};

// The main window's panes the site commands act on.
struct SitePanes {
    QStackedWidget& pages; // page 0 the site page, the player page beside it
    WebPane& wbMain;
    QWidget& playerPage;
    QWidget& tree; // takes the focus when a link shows the player page
    WebPane& wbMp3;
    TopBar& top;
    StatusBar& status;
};

// The site's pages in the main web pane and the commands around them: the
// home, knowledge and tools buttons (a page shown is not loaded again), the
// official site, the QQ service, the sibling program, the status-bar
// advertisement strip, and the programme links that site pages carry.
class SiteCommands : public QObject {
    Q_OBJECT
  public:
    enum SitePage { Home = 0, Knowledge = 1, Tools = 2 };

    SiteCommands(const Configuration& config, SitePanes panes, catalog::CatalogModel& model,
                 catalog::CatalogNavigator& navigator, catalog::CatalogHost& host,
                 SiteShell shell = SiteShell::desktop(), QObject* parent = nullptr);

    // The site's home address, the program's own (no setting changes it).
    static QString siteHomeAddress();
    // Where the sibling program lies: beside the program's folder.
    static QString siblingProgramPath(const QString& programFolder);

    void sbtnMainClick();
    void sbtnknowledgeClick();
    void sbtnToolsClick();
    // Which site page the main pane holds; kept in the pane's tag.
    int loadedSitePage() const;
    void N8Click();
    void sbtnQQOnlineClick();
    void sbtnMoreClick();

    void wbMainBeforeNavigate2(const QUrl& url, bool* cancel);
    void wbBottomDocumentComplete(const QUrl& url);
    void wbMp3DocumentComplete();

    void setShell(SiteShell shell) { m_shell = std::move(shell); }

  private:
    void showSitePage(QWidget* button, SitePage page, const QString& address);

    const Configuration& m_config;
    SitePanes m_panes;
    catalog::CatalogModel& m_model;
    catalog::CatalogNavigator& m_navigator;
    catalog::CatalogHost& m_host;
    SiteShell m_shell;
};

} // namespace kavimo
