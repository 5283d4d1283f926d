#include "ui/TfrmMain.h"

#include "app/Configuration.h"
#include "app/Edition.h"
#include "app/SharedRoutines.h"
#include "delivery/EngineBinding.h"
#include "delivery/TClientLogin.h"
#include "platform/gui/FlashControl.h"
#include "platform/gui/MessageBox.h"
#include "platform/net/Navigation.h"
#include "playback/MediaPlayerHolder.h"
#include "playback/FullScreenSwitch.h"
#include "playback/PlayController.h"
#include "playback/PlayList.h"
#include "playback/SoundControl.h"
#include "playback/TransportController.h"
#include "ui/AnimationFullScreen.h"
#include "ui/FlashAnimationControl.h"
#include "ui/CatalogTreeView.h"
#include "ui/FlashMovieControl.h"
#include "ui/PlayerPage.h"
#include "ui/TopBar.h"
#include "ui/TransportBar.h"
#include "ui/TreeColumn.h"
#include "ui/WebPane.h"

#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavimo {

TfrmMain::TfrmMain(Configuration& config, QWidget* parent)
    : QWidget(parent), m_config(config), m_navigator(m_catalog, *this, config.ProgramFolder) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(editionInfo(config.Edition).title);
    resize(823, 592);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_top = new TopBar(this);
    column->addWidget(m_top);

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    wbMain = new WebPane(PageControl1);
    wbMain->setObjectName(QStringLiteral("wbMain"));
    PageControl1->addWidget(wbMain);

    auto flash = std::make_unique<FlashControl>();
    flash->setProgramFolder(config.ProgramFolder);
    m_flash = flash.get();
    m_movie = std::make_unique<FlashMovieControl>(*m_flash);
    m_playerPage = new PlayerPage(flash.release(), *m_movie, PageControl1);
    PageControl1->addWidget(m_playerPage);
    column->addWidget(PageControl1, 1);

    m_treeColumn = new TreeColumn(m_catalog, m_navigator, *this, m_playerPage->pnlLeft);
    auto* left = new QVBoxLayout(m_playerPage->pnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(m_treeColumn);
    tv1 = m_treeColumn->tv1;
    connect(m_treeColumn, &TreeColumn::tv1Clicked, this, [this] { tv1Click(); });

    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("pnlStatus"));
    status->setFixedHeight(27);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(8, 0, 8, 0);
    lblSysVersion = new QLabel(status);
    lblSysVersion->setObjectName(QStringLiteral("lblSysVersion"));
    statusRow->addWidget(lblSysVersion);
    statusRow->addStretch(1);
    column->addWidget(status);

    // Building the window, in the order the parts depend on each other.
    IncrementRunCount(config);
    config.Edition = m_top->applyEditionLayout(config.Edition);
    PageControl1->setCurrentIndex(0);
    if (config.Edition != 0) {
        // The edition's catalog is ready at start; the first switch to the
        // channel loads it again and plays the remembered programme.
        m_navigator.setCurrentChannel(config.Edition);
        m_navigator.reloadCatalog();
        m_navigator.setCurrentChannel(-1);
    }
    m_engine = std::make_unique<EngineBinding>(config.ClientId);
    connect(m_engine.get(), &EngineBinding::downloadProgress, this, &TfrmMain::onDownloadProgress);
    lblSysVersion->setText(QStringLiteral("卡维莫版本:") + GetVersionText());
    m_audio = std::make_unique<MediaPlayerHolder>();
    m_audio->setMediaPlayerSerial(1);
    m_audio->createMediaPlayer();

    PlaySettings settings{config.ProgramFolder, config.CacheFolder,  config.DownloadFolder,
                          config.DownloadBaseUrl, config.Mp3PageUrl, config.Mp3OfflinePage};
    m_player = std::make_unique<PlayController>(settings, *m_playerPage, *m_audio, *m_engine);
    connect(m_playerPage, &PlayerPage::playButtonClicked, this, &TfrmMain::btnPlayClick);

    // The play list, the poll timer and the transport bar.
    {
        TransportBar& bar = m_playerPage->transportBar();
        catalog::CatalogHost& host = *this;
        m_playList = std::make_unique<PlayList>(m_catalog, m_navigator, host, *m_playerPage, bar,
                                                m_navigator.localIniPath(), config.playMode);
        m_playList->showPlayMode();
        m_animation = std::make_unique<FlashAnimationControl>(*m_flash);
        m_transport = std::make_unique<TransportController>(
            *m_player, *m_playList, m_navigator,
            TransportPlayers{*m_animation, *m_flash, *m_audio}, *m_engine, bar);
        LoadSystemVolume(*bar.TrackBar2);
        m_sound = std::make_unique<SoundControl>(bar, processVolumeOutput());
        m_fullScreenWindow = std::make_unique<AnimationFullScreen>(*this, *m_playerPage);
        m_fullScreen = std::make_unique<FullScreenSwitch>(*m_player, *m_fullScreenWindow);
        m_playerPage->setFullScreenSwitch(m_fullScreen.get());

        PlayList* list = m_playList.get();
        TransportController* transport = m_transport.get();
        FullScreenSwitch* fullScreen = m_fullScreen.get();
        SoundControl* sound = m_sound.get();
        connect(m_playerPage, &PlayerPage::playListTick, this,
                [transport] { transport->TimerPlayListTimer(); });
        // A programme that cannot start is reported, as from the tree.
        auto reported = [this](auto step) {
            return [this, step] {
                try {
                    step();
                } catch (const std::exception& e) {
                    showInformationBox(windowTitle(), QString::fromUtf8(e.what()));
                }
            };
        };
        connect(&bar, &TransportBar::nextClicked, this, reported([list] { list->btnNextClick(); }));
        connect(&bar, &TransportBar::previousClicked, this,
                reported([list] { list->btnPreClick(); }));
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
        connect(&bar, &TransportBar::volumeSliderMoved, this,
                [sound] { sound->TrackBar2Change(); });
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
    }

    connect(m_top, &TopBar::homeClicked, this, [this] { PageControl1->setCurrentIndex(0); });
    connect(m_top, &TopBar::channelClicked, this, &TfrmMain::changeChannel);

    if (config.StartedHidden)
        StartHomeAndLogin();
}

TfrmMain::~TfrmMain() {
    // The audio goes before the engine that may feed it.
    try {
        m_audio->releaseMediaPlayer();
    } catch (...) {
    }
    m_fullScreen.reset();
    m_transport.reset();
    m_player.reset();
    m_engine.reset();
    m_login.reset();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_config.StartedHidden)
        StartHomeAndLogin();
}

void TfrmMain::StartHomeAndLogin() {
    if (m_homeStarted)
        return;
    m_homeStarted = true;
    NavigateOrFallback(*wbMain, m_config.HomePageUrl, m_config.OfflinePage);
    m_login = TClientLogin::start(m_config.ClientId, m_config.SiteBaseUrl);
}

void TfrmMain::changeChannel(int channel) {
    PageControl1->setCurrentWidget(m_playerPage);
    try {
        m_navigator.changeChannel(channel);
    } catch (const std::exception& e) {
        showInformationBox(windowTitle(), QString::fromUtf8(e.what()));
    }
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

void TfrmMain::ShowInfoMessage(const QString& text) { kavimo::ShowInfoMessage(text); }

void TfrmMain::btnPlayClick() { m_transport->btnPlayClick(); }

void TfrmMain::onDownloadProgress(qint32 stream, qint32 percent) {
    const ContentItemPtr& current = m_player->currentItem();
    if (completesCurrentDownload(stream, percent, current.get()))
        m_playerPage->pnlLoadPercent->resize(m_playerPage->pnlLoadAll->width() - 2,
                                             m_playerPage->pnlLoadPercent->height());
}

} // namespace kavimo
