#pragma once

#include "catalog/CatalogHost.h"
#include "catalog/CatalogModel.h"
#include "catalog/CatalogNavigator.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;

namespace kavimo {

struct Configuration;
class ApplicationEvents;
class CatalogTreeView;
class EngineBinding;
class AnimationFullScreen;
class FlashAnimationControl;
class FlashControl;
class FullScreenSwitch;
class PlayList;
class SoundControl;
class StatusBar;
class SystemMsgTimer;
class TransportController;
class FlashMovieControl;
class MediaPlayerHolder;
class PlayController;
class PlayerPage;
class SiteCommands;
class TClientLogin;
class TopBar;
class TreeColumn;
class WebPane;
class WindowFrame;
class WindowPlacement;

// What a test may watch or replace in the main window's start and end.
struct TfrmMainHooks {
    // Told each step of building and tearing down the window as it runs,
    // by the step's name ("Initkavimoreta", "StartHomeAndLogin", ...).
    std::function<void(const QString& step)> step;
    // The client login run on the login thread instead of the engine's.
    std::function<void(std::int32_t clientId, const QByteArray& siteBaseUrl)> login;
};

// The client's main window: the top bar, the site page and the player page
// in one page control with hidden tabs, the status bar. It assembles the
// panes, builds them up in a fixed order and forwards their events; the
// logic lives in the classes it calls.
class TfrmMain : public QWidget, private catalog::CatalogHost {
    Q_OBJECT
  public:
    explicit TfrmMain(Configuration& config, QWidget* parent = nullptr, TfrmMainHooks hooks = {});
    ~TfrmMain() override;

    PlayController& player() { return *m_player; }
    PlayerPage& playerPage() { return *m_playerPage; }
    PlayList& playList() { return *m_playList; }
    TransportController& transport() { return *m_transport; }
    FullScreenSwitch& fullScreen() { return *m_fullScreen; }
    catalog::CatalogNavigator& navigator() { return m_navigator; }
    catalog::CatalogModel& catalogModel() { return m_catalog; }
    FlashControl& flashControl() { return *m_flash; }
    MediaPlayerHolder& audio() { return *m_audio; }
    TreeColumn& treeColumn() { return *m_treeColumn; }
    TopBar& topBar() { return *m_top; }
    StatusBar& statusBar() { return *m_status; }
    SystemMsgTimer& systemMsg() { return *m_systemMsg; }
    WindowFrame& frame() { return *m_frame; }
    WindowPlacement& placement() { return *m_placement; }
    SiteCommands& siteCommands() { return *m_site; }
    // The window's caption by edition ("精品版", "学拼音"...).
    const QString& caption() const { return m_caption; }

    // Shows the player page and switches to a channel, as the channel
    // buttons do.
    void changeChannel(int channel);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormCreate();
    void InitialiseMainWindow();
    void FormDestroy();
    void applyEditionLayout();
    void wirePlayback();
    void step(const char* name);

    void playItem(const ContentItemPtr& item) override;
    void ShowInfoMessage(const QString& text) override;
    void tv1Click();
    void btnPlayClick();
    void StartHomeAndLogin();
    void onDownloadProgress(qint32 stream, qint32 percent);
    void N5Click();
    void sbtnSystemSettingClick();
    void N22Click();
    void N7Click();

    Configuration& m_config;
    TfrmMainHooks m_hooks;
    QString m_caption;
    catalog::CatalogModel m_catalog;
    catalog::CatalogNavigator m_navigator;
    TopBar* m_top = nullptr;
    QWidget* pnlMain = nullptr; // the middle between the bars, PageControl1's parent
    QStackedWidget* PageControl1 = nullptr;
    WebPane* wbMain = nullptr;
    PlayerPage* m_playerPage = nullptr;
    TreeColumn* m_treeColumn = nullptr;
    CatalogTreeView* tv1 = nullptr;
    StatusBar* m_status = nullptr;
    FlashControl* m_flash = nullptr; // owned by the player page
    std::unique_ptr<ApplicationEvents> ApplicationEvents1;
    std::unique_ptr<FlashMovieControl> m_movie;
    std::unique_ptr<MediaPlayerHolder> m_audio;
    // Declared before the engine so that it goes after it: the engine's
    // shut-down ends a login under way, then the login's thread is joined.
    std::unique_ptr<TClientLogin> m_login;
    std::unique_ptr<EngineBinding> m_engine;
    std::unique_ptr<PlayController> m_player;
    // The play list and the transport bar's logic.
    std::unique_ptr<PlayList> m_playList;
    std::unique_ptr<FlashAnimationControl> m_animation;
    std::unique_ptr<TransportController> m_transport;
    std::unique_ptr<SoundControl> m_sound;
    std::unique_ptr<AnimationFullScreen> m_fullScreenWindow;
    std::unique_ptr<FullScreenSwitch> m_fullScreen;
    // The drawn frame; the placement is shared with full screen.
    std::unique_ptr<WindowPlacement> m_placement;
    std::unique_ptr<WindowFrame> m_frame;
    std::unique_ptr<SiteCommands> m_site;
    bool m_homeStarted = false;
    SystemMsgTimer* m_systemMsg = nullptr; // child QObject, owns the news popup
};

} // namespace kavimo
