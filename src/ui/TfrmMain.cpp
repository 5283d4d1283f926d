#include "ui/TfrmMain.h"

#include "app/Configuration.h"
#include "app/Edition.h"
#include "app/SharedRoutines.h"
#include "app/TfrmSettings.h"
#include "catalog/CatalogSearch.h"
#include "delivery/EngineBinding.h"
#include "delivery/TClientLogin.h"
#include "platform/gui/FlashControl.h"
#include "platform/gui/MessageBox.h"
#include "platform/net/Navigation.h"
#include "playback/FullScreenSwitch.h"
#include "playback/MediaPlayerHolder.h"
#include "playback/PlayController.h"
#include "playback/PlayList.h"
#include "playback/SoundControl.h"
#include "playback/TransportController.h"
#include "ui/AnimationFullScreen.h"
#include "ui/ApplicationEvents.h"
#include "ui/CatalogTreeView.h"
#include "platform/gui/DesignedName.h"
#include "ui/FlashAnimationControl.h"
#include "ui/FlashMovieControl.h"
#include "ui/PlayerPage.h"
#include "ui/SiteCommands.h"
#include "ui/Skin.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmShare.h"
#include "ui/StatusBar.h"
#include "ui/TfrmSystemMsg.h"
#include "ui/TopBar.h"
#include "ui/TransportBar.h"
#include "ui/TreeColumn.h"
#include "ui/WebPane.h"
#include "ui/WindowFrame.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QLineEdit>
#include <QGuiApplication>
#include <QLocale>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavimo {

TfrmMain::TfrmMain(Configuration& config, QWidget* parent, TfrmMainHooks hooks)
    : QWidget(parent), m_config(config), m_hooks(std::move(hooks)),
      m_navigator(m_catalog, *this, config.ProgramFolder, config.LocalIniPath) {
    // The window draws its own frame.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    named(this, "frmMain", QStringLiteral("卡维莫精品版"));
    // This window carries the task-bar entry, so its title is the
    // application's (the edition's) title; the design caption, replaced per
    // edition below, is what assistive technology reads.
    const QString appTitle = QGuiApplication::applicationDisplayName();
    setWindowTitle(appTitle.isEmpty() ? QStringLiteral("卡维莫精品版") : appTitle);
    QFont font = this->font();
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), font.family()});
    font.setPixelSize(12);
    setFont(font);
    resize(823, 592);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // No part's size binds the window: maximised or full screen, it is never
    // larger than the screen (the bars keep their right-hand buttons at the
    // right edge at any width).
    column->setSizeConstraint(QLayout::SetNoConstraint);
    m_top = new TopBar(this);
    column->addWidget(m_top);

    // The page control reaches past the middle on every side (the frame keeps
    // it there); its margins are the frame that lies outside.
    pnlMain = named(new QWidget(this), "pnlMain", QStringLiteral("页面"));
    column->addWidget(pnlMain, 1);
    PageControl1 = named(new QStackedWidget(pnlMain), "PageControl1", QStringLiteral("页面"));
    PageControl1->setContentsMargins(5, 5, 5, 5);
    wbMain = named(new WebPane(PageControl1), "wbMain", QStringLiteral("网页"));
    PageControl1->addWidget(wbMain);
    auto flash = std::make_unique<FlashControl>();
    flash->setProgramFolder(config.ProgramFolder);
    m_flash = flash.get();
    m_movie = std::make_unique<FlashMovieControl>(*m_flash);
    m_playerPage = new PlayerPage(flash.release(), *m_movie, PageControl1);
    PageControl1->addWidget(m_playerPage);

    m_treeColumn = new TreeColumn(m_catalog, m_navigator, *this, m_playerPage->pnlLeft);
    auto* left = new QVBoxLayout(m_playerPage->pnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(m_treeColumn);
    tv1 = m_treeColumn->tv1;

    m_status = new StatusBar(defaultSiteBaseUrl(), this);
    column->addWidget(m_status);

    m_placement = std::make_unique<WindowPlacement>(*this, config.isMaximized);
    m_frame = std::make_unique<WindowFrame>(
        WindowFrame::Parts{*this, *m_top, *m_status, *PageControl1}, config, *m_placement,
        [this] { return m_fullScreen && m_fullScreen->isFullScreen(); });
    connect(m_frame.get(), &WindowFrame::exitRequested, this, [] { QCoreApplication::quit(); });

    // No page opens its own menu or takes the swallowed shortcuts.
    ApplicationEvents1 = std::make_unique<ApplicationEvents>();
    for (QWidget* pane :
         std::initializer_list<QWidget*>{wbMain, m_playerPage->wbMp3, m_status->wbBottom})
        ApplicationEvents1->addWebPane(pane);
    ApplicationEvents1->install();

    m_audio = std::make_unique<MediaPlayerHolder>();
    TransportBar& bar = m_playerPage->transportBar();
    catalog::CatalogHost& host = *this;
    m_playList = std::make_unique<PlayList>(m_catalog, m_navigator, host, *m_playerPage, bar,
                                            m_navigator.localIniPath(), config.playMode);

    // Skinned before the start-up steps, so a tag they set (the volume
    // slider keeps its level in it, which may be 99) cannot exempt a control.
    Skin::apply(*this);
    FormCreate();
}

TfrmMain::~TfrmMain() {
    FormDestroy();
    // The frame watches the panes' events: it stops before they go.
    m_frame.reset();
    // The panes watch the catalog and drive the players, which are members
    // of this window: they go while those still exist (QWidget would delete
    // its children only after the members).
    qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
}

void TfrmMain::step(const char* name) {
    if (m_hooks.step)
        m_hooks.step(QString::fromLatin1(name));
}

// The window is built in a fixed order: each step may rely on the ones
// before it (the edition before the catalog, the engine before anything
// that plays).
void TfrmMain::FormCreate() {
    step("SetThreadLocale");
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    if (QLocale() != chinese)
        QLocale::setDefault(chinese);
    InitialiseMainWindow();
    wirePlayback();
    // The news popup's minute timer runs from here on; the popup waits
    // while the player is full screen and keeps its page's menu closed.
    SystemMsgTimer::Setup news;
    news.pageUrl = m_config.SystemMsgPageUrl;
    news.isFullScreen = [this] { return m_fullScreen && m_fullScreen->isFullScreen(); };
    news.events = ApplicationEvents1.get();
    m_systemMsg = new SystemMsgTimer(*this, std::move(news));
    m_systemMsg->start();
    // Hidden, the window is never shown, so the start happens here.
    if (m_config.StartedHidden)
        StartHomeAndLogin();
}

void TfrmMain::InitialiseMainWindow() {
    step("WindowMaximized");
    m_frame->limgMaxClick();

    step("IncrementRunCount");
    IncrementRunCount(m_config);

    step("applyEditionLayout");
    applyEditionLayout();

    step("searchPlaceholder");
    m_treeColumn->edtkey->setText(catalog::CatalogSearch::searchPlaceholder());

    step("PageControl1");
    PageControl1->setCurrentIndex(0);

    step("tv1");
    tv1->setIndentation(15);
    if (m_catalog.count() > 0)
        tv1->scrollToTop();

    if (m_config.Edition != 0) {
        step("reloadCatalog");
        // The edition's catalog is ready at start; the first switch to the
        // channel loads it again and plays the remembered programme.
        m_navigator.setCurrentChannel(m_config.Edition);
        m_navigator.reloadCatalog();
        m_navigator.setCurrentChannel(-1);
    }

    step("Initkavimoreta");
    m_engine = std::make_unique<EngineBinding>(m_config.ClientId);
    connect(m_engine.get(), &EngineBinding::downloadProgress, this, &TfrmMain::onDownloadProgress);

    step("lblSysVersion");
    m_status->setVersionText(QStringLiteral("卡维莫版本:") + GetVersionText());

    step("createMediaPlayer");
    m_audio->setMediaPlayerSerial(1);
    m_audio->createMediaPlayer();

    step("showPlayMode");
    m_playList->showPlayMode();

    step("LoadSystemVolume");
    LoadSystemVolume(*m_playerPage->transportBar().TrackBar2);

    step("sbtnQQOnline");
    if (!m_config.QqOnlineUrl.isEmpty())
        m_status->sbtnQQOnline->show();

    step("StatusBarAds");
    if (IsUrlReachable(m_config.StatusBarAdUrl)) {
        m_status->wbBottom->navigate(m_config.StatusBarAdUrl);
        m_status->pnlStatusBarAds->show();
    }
}

// The caption and edition label, the channel buttons, the hint of the
// edition without practice; outside 21..25 the window runs as the full
// edition.
void TfrmMain::applyEditionLayout() {
    m_config.Edition = m_top->applyEditionLayout(m_config.Edition);
    m_caption = editionInfo(m_config.Edition).barTitle;
    setAccessibleName(m_caption);
    if (m_config.Edition == 21)
        m_playerPage->transportBar().showHint(channelHint(21));
}

// The playing, the play list and the transport bar, joined once the engine
// and the audio player are there.
void TfrmMain::wirePlayback() {
    PlaySettings settings{m_config.ProgramFolder,   m_config.CacheFolder, m_config.DownloadFolder,
                          m_config.DownloadBaseUrl, m_config.Mp3PageUrl,  m_config.Mp3OfflinePage};
    m_player = std::make_unique<PlayController>(settings, *m_playerPage, *m_audio, *m_engine);
    connect(m_playerPage, &PlayerPage::playButtonClicked, this, &TfrmMain::btnPlayClick);
    connect(m_treeColumn, &TreeColumn::tv1Clicked, this, [this] { tv1Click(); });

    TransportBar& bar = m_playerPage->transportBar();
    m_animation = std::make_unique<FlashAnimationControl>(*m_flash);
    m_transport = std::make_unique<TransportController>(
        *m_player, *m_playList, m_navigator, TransportPlayers{*m_animation, *m_flash, *m_audio},
        *m_engine, bar);
    m_sound = std::make_unique<SoundControl>(bar, processVolumeOutput());
    m_fullScreenWindow = std::make_unique<AnimationFullScreen>(*this, *m_playerPage, *m_placement);
    m_fullScreen = std::make_unique<FullScreenSwitch>(*m_player, *m_fullScreenWindow);
    m_playerPage->setFullScreenSwitch(m_fullScreen.get());

    PlayList* list = m_playList.get();
    TransportController* transport = m_transport.get();
    FullScreenSwitch* fullScreen = m_fullScreen.get();
    SoundControl* sound = m_sound.get();
    connect(m_playerPage, &PlayerPage::playListTick, this,
            [transport] { transport->TimerPlayListTimer(); });
    // A programme that cannot start is reported, as from the tree.
    auto reported = [this](auto action) {
        return [this, action] {
            try {
                action();
            } catch (const std::exception& e) {
                showInformationBox(windowTitle(), QString::fromUtf8(e.what()));
            }
        };
    };
    connect(&bar, &TransportBar::nextClicked, this, reported([list] { list->btnNextClick(); }));
    connect(&bar, &TransportBar::previousClicked, this, reported([list] { list->btnPreClick(); }));
    connect(&bar, &TransportBar::playModeChosen, this,
            [list](int mode) { list->setPlayMode(QString::number(mode)); });
    connect(&bar, &TransportBar::thumbPressed, this,
            [transport](int x) { transport->pnlPlayPosMouseDown(x); });
    connect(&bar, &TransportBar::thumbMoved, this,
            [transport](int x) { transport->pnlPlayPosMouseMove(x); });
    connect(&bar, &TransportBar::thumbReleased, this,
            [transport] { transport->pnlPlayPosMouseUp(); });
    connect(&bar, &TransportBar::loadedPartPressed, this,
            [transport](int x) { transport->pnlLoadPercentMouseDown(x); });
    connect(&bar, &TransportBar::soundClicked, this, [sound] { sound->btnSoundClick(); });
    connect(&bar, &TransportBar::volumeSliderMoved, this, [sound] { sound->TrackBar2Change(); });
    connect(&bar, &TransportBar::fullScreenClicked, this,
            [fullScreen] { fullScreen->sbtnFullScreenClick(); });
    connect(m_playerPage->btnExitFullScreen, &QToolButton::clicked, this,
            [fullScreen] { fullScreen->btnExitFullScreenClick(); });
    connect(m_fullScreenWindow.get(), &AnimationFullScreen::escapePressed, this,
            [fullScreen] { fullScreen->btnExitFullScreenClick(); });
    connect(m_flash, &FlashControl::movieFullScreenChanged, this, [fullScreen](bool on) {
        if (!on)
            fullScreen->movieFullScreenLeft();
    });

    // The site's pages, the commands around them and programme links.
    m_site = std::make_unique<SiteCommands>(m_config,
                                            SitePanes{*PageControl1, *wbMain, *m_playerPage, *tv1,
                                                      *m_playerPage->wbMp3, *m_top, *m_status},
                                            m_catalog, m_navigator,
                                            static_cast<catalog::CatalogHost&>(*this));
    SiteCommands* site = m_site.get();
    connect(m_top, &TopBar::homeClicked, site, &SiteCommands::sbtnMainClick);
    connect(m_top, &TopBar::knowledgeClicked, site, &SiteCommands::sbtnknowledgeClick);
    connect(m_top, &TopBar::toolsClicked, site, &SiteCommands::sbtnToolsClick);
    connect(m_top, &TopBar::moreClicked, site, &SiteCommands::sbtnMoreClick);
    connect(m_top->N8, &QAction::triggered, site, &SiteCommands::N8Click);
    connect(m_status, &StatusBar::webClicked, site, &SiteCommands::N8Click);
    connect(m_status, &StatusBar::qqOnlineClicked, site, &SiteCommands::sbtnQQOnlineClick);
    connect(wbMain, &WebPane::beforeNavigate, site, &SiteCommands::wbMainBeforeNavigate2,
            Qt::DirectConnection);
    connect(m_status->wbBottom, &WebPane::documentComplete, site,
            &SiteCommands::wbBottomDocumentComplete);
    connect(m_playerPage->wbMp3, &WebPane::documentComplete, site,
            &SiteCommands::wbMp3DocumentComplete);
    connect(m_top, &TopBar::channelClicked, this, &TfrmMain::changeChannel);
    // The settings, share and About windows.
    connect(m_top->N5, &QAction::triggered, this, &TfrmMain::N5Click);
    connect(m_status, &StatusBar::systemSettingClicked, this, &TfrmMain::sbtnSystemSettingClick);
    connect(m_top->N22, &QAction::triggered, this, &TfrmMain::N22Click);
    connect(m_top->N7, &QAction::triggered, this, &TfrmMain::N7Click);
}

// The audio player goes first, then the engine that may still feed it.
void TfrmMain::FormDestroy() {
    step("releaseMediaPlayer");
    try {
        m_audio->releaseMediaPlayer();
    } catch (...) {
    }
    m_fullScreen.reset();
    m_transport.reset();
    m_player.reset();
    step("UnInitkavimoreta");
    m_engine.reset();
    m_login.reset();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_config.StartedHidden)
        StartHomeAndLogin();
}

// Once per run, whichever of the first show and a hidden start comes.
void TfrmMain::StartHomeAndLogin() {
    if (m_homeStarted)
        return;
    m_homeStarted = true;
    step("StartHomeAndLogin");
    NavigateOrFallback(*wbMain, m_config.HomePageUrl, m_config.OfflinePage);
    m_login = TClientLogin::start(m_config.ClientId, m_config.SiteBaseUrl, m_hooks.login);
}

void TfrmMain::changeChannel(int channel) {
    // The focus leaves the hidden site page for the tree, not for the key
    // box (leaving the box again puts its placeholder back).
    const bool typing = m_treeColumn->edtkey->hasFocus();
    PageControl1->setCurrentWidget(m_playerPage);
    if (!typing)
        m_treeColumn->tv1->setFocus(Qt::OtherFocusReason);
    m_playerPage->transportBar().showHint(channelHint(channel));
    try {
        m_navigator.changeChannel(channel);
    } catch (const std::exception& e) {
        showInformationBox(windowTitle(), QString::fromUtf8(e.what()));
    }
}

// Each window is made for one modal showing and goes when it closes.
void TfrmMain::N5Click() {
    TfrmSettings dialog(m_config, this);
    dialog.exec();
    // The close button reads the close choice when pressed; the player keeps
    // its own copy of the folder.
    m_player->setDownloadFolder(m_config.DownloadFolder);
}

void TfrmMain::sbtnSystemSettingClick() { N5Click(); }

void TfrmMain::N22Click() {
    TfrmShare dialog(m_config, this);
    dialog.exec();
}

void TfrmMain::N7Click() {
    TfrmAbout dialog(this);
    dialog.exec();
}

void TfrmMain::tv1Click() {
    // A programme that cannot start is reported, as any unexpected error is.
    try {
        m_navigator.tv1Click();
    } catch (const std::exception& e) {
        showInformationBox(windowTitle(), QString::fromUtf8(e.what()));
    }
}

void TfrmMain::playItem(const ContentItemPtr& item) {
    m_player->playItem(item, m_navigator.currentChannel());
}

void TfrmMain::ShowInfoMessage(const QString& text) {
    kavimo::ShowInfoMessage(text);
}

void TfrmMain::btnPlayClick() {
    m_transport->btnPlayClick();
}

// Callback 4, handed over to this thread by the binding: a finished download
// of the programme playing fills the download bar.
void TfrmMain::onDownloadProgress(qint32 stream, qint32 percent) {
    const ContentItemPtr& current = m_player->currentItem();
    if (completesCurrentDownload(stream, percent, current.get()))
        m_playerPage->pnlLoadPercent->resize(m_playerPage->pnlLoadAll->width() - 2,
                                             m_playerPage->pnlLoadPercent->height());
}

} // namespace kavimo
