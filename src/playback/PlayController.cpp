/*
 * Starts a programme in the player surface by its type: "1" an animation movie, "2" audio with a
 * web page, "4" a video through flvplayer.swf. playItem() first stops what plays and may leave
 * full screen. It then takes its source from sourceFor(), which prefers a local copy and otherwise
 * resolves an address through the delivery engine. The current item and whether it plays from disk
 * are kept for ReplayClick() and for callers.
 */
#include "playback/PlayController.h"

#include "delivery/ContentAddress.h"
#include "platform/net/Navigation.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace kavimo {
namespace {

// A file name taken from an item must stay inside its folder: an item can
// come from a link on a web page, so "..", absolute paths and separators
// are never looked up.
bool safeFileName(const QString& name) {
    // The name is split on both slash kinds. It fails only when empty, when holding NUL, when
    // starting with '/', or when a part is exactly "..": "x/../y" fails, "..x" passes.
    if (name.isEmpty() || name.contains(QLatin1Char('\0')) || name.startsWith(QLatin1Char('/')))
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = name.split(separators);
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}

bool isFile(const QString& path) { return QFileInfo(path).isFile(); }

} // namespace

// States outside 1 to 4 give nullopt, and showPlayState() then leaves the surface as it is.
std::optional<PlayStateLook> playStateLook(int state) {
    switch (state) {
    case 1: return PlayStateLook{true, QStringLiteral("暂停"), 0, 9, QStringLiteral("正在播放")};
    case 2: return PlayStateLook{true, QStringLiteral("继续播放"), 1, 8, QStringLiteral("暂停中")};
    case 3: return PlayStateLook{true, QStringLiteral("重播"), 2, 8, QStringLiteral("已停止")};
    case 4:
        return PlayStateLook{false, QStringLiteral("暂停"), 0, 9, QStringLiteral("正在装载,请稍等")};
    default: return std::nullopt;
    }
}

PlayController::PlayController(PlaySettings settings, PlayerSurface& surface, AudioOutput& audio,
                               DeliveryEngine& engine)
    : m_settings(std::move(settings)), m_surface(surface), m_audio(audio), m_engine(engine) {}

QString PlayController::flashVarsFor(const QString& source) {
    return QStringLiteral("file=") + source +
           QStringLiteral("&overstretch=true&showdigits=true&autostart=true&showplayerbar=true"
                          "&callback=true&enablejs=true&streamscript=http://");
}

QString PlayController::blankMovie() const {
    return m_settings.ProgramFolder + QStringLiteral("flvplayer.swf?file=0.swf");
}

QString PlayController::localCopy(const ContentItem& item, const QString& extension,
                                  int currentChannel) const {
    if (safeFileName(item.id)) {
        // E.g. channel 3, id "a1" and ".flv" give "<CacheFolder>3/a1.flv". The download folder is
        // keyed by name and not by channel.
        const QString cached = m_settings.CacheFolder + QString::number(currentChannel) +
                               QLatin1Char('/') + item.id + extension;
        if (isFile(cached))
            return cached;
    }
    if (safeFileName(item.name)) {
        const QString downloaded = m_settings.DownloadFolder + item.name + extension;
        if (isFile(downloaded))
            return downloaded;
    }
    return QString();
}

QString PlayController::sourceFor(ContentItem& item, const QString& extension, int currentChannel) {
    const QString local = localCopy(item, extension, currentChannel);
    if (!local.isEmpty()) {
        m_itemIsLocal = true;
        return local;
    }
    // This updates the item itself, and its playAddress after resolution is the source. If
    // resolution throws, m_itemIsLocal keeps the previous item's value.
    ResolveContentAddress(item, m_settings.DownloadBaseUrl, m_engine);
    m_itemIsLocal = false;
    return item.playAddress;
}

void PlayController::showPlayState(int state) {
    if (const auto look = playStateLook(state))
        m_surface.applyPlayState(state, *look);
}

void PlayController::playItem(const ContentItemPtr& item, int currentChannel) {
    if (!item)
        return;
    // The timer goes off and the loading look shows first. The timer comes back only at the end,
    // so a throw below leaves both as they are.
    m_surface.setPlayTimerEnabled(false);
    showPlayState(4);
    m_surface.resetSeekBar();

    // Stop what plays; a failure here must not keep the next programme out.
    try {
        // This reads the previous item, which is why it runs before m_currentItem is replaced.
        if (m_currentItem && m_currentItem->type == QLatin1String("2"))
            m_audio.close();
        m_surface.movieControl().setMovie(blankMovie());
    } catch (...) {
    }
    // An animation shown full screen leaves it for another kind of programme.
    try {
        if (m_surface.exitFullScreenPanelVisible() && m_currentItem) {
            const QString& before = m_currentItem->type;
            const QString& next = item->type;
            // Full screen is left only when the kind changes from animation to audio or video, or
            // from video to audio or animation. The same kind keeps full screen, as in
            // ReplayClick.
            const bool toOther =
                (before == QLatin1String("1") &&
                 (next == QLatin1String("2") || next == QLatin1String("4"))) ||
                (before == QLatin1String("4") &&
                 (next == QLatin1String("2") || next == QLatin1String("1")));
            if (toOther)
                m_surface.exitFullScreen();
        }
    } catch (...) {
    }

    m_currentItem = item;
    ContentItem& current = *item;
    MovieControl& control = m_surface.movieControl();
    if (current.type == QLatin1String("1")) {
        control.setBackgroundColor(0);
        m_surface.showMovieControl();
        control.setScaleMode(2);
        // When full screen, the exit panel is raised after the control is shown.
        if (m_surface.isFullScreen())
            m_surface.raiseExitFullScreenPanel();
        control.setMovie(sourceFor(current, QStringLiteral(".swf"), currentChannel));
        control.setLoop(false);
    } else if (current.type == QLatin1String("2")) {
        m_surface.showAudioPane();
        // E.g. channel 5 navigates to "<Mp3PageUrl>_5.html", probed up to twice before the offline
        // page is used.
        NavigateWithRetry(m_surface.audioPane(),
                          m_settings.Mp3PageUrl + QLatin1Char('_') +
                              QString::number(currentChannel) + QStringLiteral(".html"),
                          m_settings.Mp3OfflinePage);
        m_audio.openAndPlay(sourceFor(current, QStringLiteral(".mp3"), currentChannel));
    } else if (current.type == QLatin1String("4")) {
        m_surface.showMovieControl();
        // Flash vars are set before the movie, so the new movie loads with them.
        control.setFlashVars(flashVarsFor(sourceFor(current, QStringLiteral(".flv"), currentChannel)));
        control.setMovie(m_settings.ProgramFolder + QStringLiteral("flvplayer.swf"));
        control.setLoop(false);
    }
    m_surface.setPlayTimerEnabled(true);
}

void PlayController::ReplayClick(int currentChannel) {
    // Passing m_currentItem makes it both the previous and the next item, so an audio item is
    // closed before it reopens.
    if (m_currentItem)
        playItem(m_currentItem, currentChannel);
}

} // namespace kavimo
