#include "ui/SiteCommands.h"

#include "app/Configuration.h"
#include "app/SharedRoutines.h"
#include "catalog/CatalogHost.h"
#include "catalog/CatalogModel.h"
#include "catalog/CatalogNavigator.h"
#include "delivery/CatalogSelection.h"
#include "delivery/ProgrammeLink.h"
#include "platform/gui/Shell.h"
#include "platform/gui/TopLevelWindow.h"
#include "platform/net/Navigation.h"
#include "ui/StatusBar.h"
#include "ui/TopBar.h"
#include "ui/WebPane.h"

#include <QFileInfo>
#include <QFrame>
#include <QProcess>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

namespace kavimo {
namespace {

constexpr const char* kTag = "tag";

} // namespace

SiteShell SiteShell::desktop() {
    SiteShell shell;
    shell.open = shellOpen;
    shell.start = [](const QString& program) {
        return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
    };
    shell.raiseSibling = [] {
        return raiseTopLevelWindow(QStringLiteral("TfrmMain"), QStringLiteral("卡维莫"));
    };
    shell.message = [](const QString& text) { ShowInfoMessage(text); };
    return shell;
}

SiteCommands::SiteCommands(const Configuration& config, SitePanes panes,
                           catalog::CatalogModel& model, catalog::CatalogNavigator& navigator,
                           catalog::CatalogHost& host, SiteShell shell, QObject* parent)
    : QObject(parent), m_config(config), m_panes(panes), m_model(model), m_navigator(navigator),
      m_host(host), m_shell(std::move(shell)) {
    // The home page is the one loading at start.
    m_panes.wbMain.setProperty(kTag, int(Home));
}

QString SiteCommands::siteHomeAddress() {
    return defaultSiteBaseUrl();
}

QString SiteCommands::siblingProgramPath(const QString& programFolder) {
    QString folder = programFolder;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return QFileInfo(folder).path() + QStringLiteral("/kavimoreta");
}

int SiteCommands::loadedSitePage() const {
    return m_panes.wbMain.property(kTag).toInt();
}

// A site page shown already is shown as it is, scrolled where it was; one
// that fell back to the offline page tries the site again only after another
// site page was chosen.
void SiteCommands::showSitePage(QWidget* button, SitePage page, const QString& address) {
    m_panes.pages.setCurrentWidget(&m_panes.wbMain);
    m_panes.top.moveChannelMarker(button);
    if (loadedSitePage() == page)
        return;
    NavigateOrFallback(m_panes.wbMain, address, m_config.OfflinePage);
    m_panes.wbMain.setProperty(kTag, int(page));
}

void SiteCommands::sbtnMainClick() {
    showSitePage(m_panes.top.sbtnMain, Home, m_config.HomePageUrl);
}

void SiteCommands::sbtnknowledgeClick() {
    showSitePage(m_panes.top.sbtnknowledge, Knowledge, m_config.KnowledgePageUrl);
}

void SiteCommands::sbtnToolsClick() {
    showSitePage(m_panes.top.sbtnTools, Tools, m_config.ToolsPageUrl);
}

void SiteCommands::N8Click() {
    m_shell.open(siteHomeAddress());
}

void SiteCommands::sbtnQQOnlineClick() {
    m_shell.open(m_config.QqOnlineUrl);
}

// The sibling program runs once: its window is brought forward when it is
// there; without the program its download is on the site.
void SiteCommands::sbtnMoreClick() {
    const QString program = siblingProgramPath(m_config.ProgramFolder);
    if (!QFileInfo(program).isFile()) {
        m_shell.message(QStringLiteral("更多资源请到卡维莫网(") + siteHomeAddress() +
                        QStringLiteral(")下载安装!"));
        m_shell.open(siteHomeAddress());
        return;
    }
    if (!m_shell.raiseSibling())
        m_shell.start(program);
}

// A programme link starts its programme in the player instead of opening:
// the catalog's own node when the tree holds the id, the link's item
// otherwise. A link that cannot be read, or a programme that cannot start,
// lets the navigation go on.
void SiteCommands::wbMainBeforeNavigate2(const QUrl& url, bool* cancel) {
    const QString address = linkAddressText(url.toEncoded());
    if (!programmeLinkFields(address))
        return;
    try {
        const ContentItemPtr item = parseProgrammeLink(address);
        if (!item)
            return;
        m_panes.pages.setCurrentWidget(&m_panes.playerPage);
        // Not the search box, whose placeholder would go on focus.
        m_panes.tree.setFocus(Qt::OtherFocusReason);
        m_panes.top.moveChannelMarker(m_panes.top.sbtnMusic);
        if (SelectNodeById(m_model, item->id) == catalog::NoNode)
            m_host.playItem(item);
        else
            m_navigator.tv1Click();
        *cancel = true;
    } catch (const std::exception&) {
    }
}

// The strip stays only while it shows its own page: an error page or a
// redirection elsewhere hides it.
void SiteCommands::wbBottomDocumentComplete(const QUrl& url) {
    WebPane& pane = *m_panes.status.wbBottom;
    WB_Set3DBorderStyle(pane, false);
    const bool own =
        pane.loadSucceeded() && url.toString().toLower() == m_config.StatusBarAdUrl.toLower();
    m_panes.status.pnlStatusBarAds->setVisible(own);
}

void SiteCommands::wbMp3DocumentComplete() {
    WB_Set3DBorderStyle(m_panes.wbMp3, false);
}

} // namespace kavimo
