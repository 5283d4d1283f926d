#pragma once

#include "platform/ExternalCall.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <memory>

namespace kavimo {

class FlashStage;
class MpvPlayer;

// Our video player movie: plays the source named by its "file" parameter
// (a local path, relative to the movie's folder, or an http address) on the
// stage, and answers the player's requests:
//   getDuration, getPosition  seconds
//   getPlayState              1 playing, 2 paused, 0 ended or stopped,
//                             3 loading or waiting for data, 4 no video
//   sendEvent                 "playpause", "position" N, "play", "pause", "stop"
// Parameters: autostart (default true), overstretch (true: the whole picture
// as large as the stage allows; false: the picture at its own size),
// showplayerbar and showdigits (the bar over the picture while the mouse is
// there). callback, enablejs and streamscript are accepted and not needed.
class FlvPlayerMovie : public QObject {
    Q_OBJECT
public:
    // The video core is made when the first video opens; without one
    // (libmpv missing or broken) the movie shows nothing.
    explicit FlvPlayerMovie(FlashStage& stage, QObject* parent = nullptr);
    ~FlvPlayerMovie() override;

    // Makes the video core unless made or tried; false without one.
    bool preparePlayer();

    void start(const QMap<QString, QString>& parameters, const QString& folder);
    // Stops the video and leaves the stage black.
    void close();
    bool isRunning() const { return m_running; }

    // The reply to one request; throws FlashCallError for an unknown function.
    QString answer(const ExternalCall& call);

    int playState() const;
    double duration() const;
    double position() const;

signals:
    // A new picture is on the stage.
    void frameDrawn();

private:
    void open();
    void drawFrame();
    void onFileEnded(bool failed);
    void sendEvent(const QVariantList& arguments);
    void togglePause();
    void seekTo(double seconds);
    void applyScaling();

    FlashStage& m_stage;
    std::unique_ptr<MpvPlayer> m_player;
    bool m_playerTried = false;
    bool m_running = false;
    QString m_source; // empty: nothing to play
    bool m_network = false;
    bool m_autostart = true;
    bool m_overstretch = false;
    bool m_stopped = false;
    bool m_hasPicture = false;
    int m_retries = 0;
    bool m_retryPending = false;
    int m_generation = 0;
};

} // namespace kavimo
