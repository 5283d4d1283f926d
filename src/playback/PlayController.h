#pragma once

#include "catalog/ContentItem.h"
#include "playback/PlayerSurface.h"

#include <QString>
#include <optional>

namespace kavimo {

class DeliveryEngine;

// The folders and addresses that starting a programme reads.
struct PlaySettings {
    QString ProgramFolder;   // ends with "/"
    QString CacheFolder;     // ends with "/"
    QString DownloadFolder;  // ends with "/"
    QString DownloadBaseUrl;
    QString Mp3PageUrl;
    QString Mp3OfflinePage;
};

// The look of play states 1 playing, 2 paused, 3 stopped, 4 loading.
std::optional<PlayStateLook> playStateLook(int state);

// Starts programmes: local copies first (cache, then download folder), the
// delivery engine otherwise.
class PlayController {
public:
    PlayController(PlaySettings settings, PlayerSurface& surface, AudioOutput& audio,
                   DeliveryEngine& engine);

    // Errors of address resolution or of the audio device pass to the
    // caller; the display then stays at "loading" and the timer stays off.
    void playItem(const ContentItemPtr& item, int currentChannel);
    void showPlayState(int state);
    // Starts the current item again from its beginning.
    void ReplayClick(int currentChannel);

    // A download folder chosen in the settings; the next programme looks there.
    void setDownloadFolder(const QString& folder) { m_settings.DownloadFolder = folder; }

    const ContentItemPtr& currentItem() const { return m_currentItem; }
    bool itemIsLocal() const { return m_itemIsLocal; }

    // The local copy of item for extension, cache first; empty when none.
    QString localCopy(const ContentItem& item, const QString& extension, int currentChannel) const;
    // The player movie's start parameters for a source.
    static QString flashVarsFor(const QString& source);
    QString blankMovie() const;

private:
    // Sets m_itemIsLocal and returns where the programme plays from.
    QString sourceFor(ContentItem& item, const QString& extension, int currentChannel);

    PlaySettings m_settings;
    PlayerSurface& m_surface;
    AudioOutput& m_audio;
    DeliveryEngine& m_engine;
    ContentItemPtr m_currentItem;
    bool m_itemIsLocal = false;
};

} // namespace kavimo
