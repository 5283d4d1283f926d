#pragma once

#include "swf/SwfStream.h"
#include "swf/SwfTimeline.h"
#include "swfrender/Renderer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace kavimo::swf {
class SwfMovie;
class SwfPlayer;
} // namespace kavimo::swf

namespace kavimo {

class PcmAudioOutput;

// A Flash animation in the player control: the movie's bytes arrive (from
// a local file, in pieces between events, or over http), its header and
// frames are read as they come, and its frame clock runs from the first
// frame on. Ready state: 0 while nothing usable has arrived, 3 once the
// header has, 4 once the whole movie is here.
//
// The picture follows the clock: a player of the frames read so far stands
// on the clock's frame (the player counts from 1), stepping through every
// frame the clock passes so that sprites keep their own time. The movie is
// read again as more frames arrive, not on every piece, since each reading
// starts from the beginning.
//
// A movie with sound plays it through an audio output of its own, mixed a
// little ahead of what is heard on this thread. While the main timeline's
// stream sound runs, the clock follows the sound that is heard: frames wait
// for it or are passed over to catch up with it. A stopped movie is silent.
class SwfAnimationMovie : public QObject {
    Q_OBJECT
public:
    // network is used for http addresses; it must outlive the movie.
    SwfAnimationMovie(const QString& movie, const QString& folder, QNetworkAccessManager& network,
                      bool loop, QObject* parent = nullptr);
    ~SwfAnimationMovie() override;

    int readyState() const;
    int totalFrames() const;
    // Counted from 0.
    int currentFrame();
    bool isPlaying();
    void gotoFrame(int frame);
    void play();
    void stop();
    void setLoop(bool loop);
    // The movie's own stage colour (0xRRGGBB), once known.
    std::optional<std::uint32_t> backgroundColor() const { return m_stream.backgroundColor(); }
    bool hasFailed() const { return m_stream.failed() || m_loadFailed; }
    const swf::SwfStream& stream() const { return m_stream; }

    // Whether the movie's sound goes to an audio output and plays now.
    bool isSoundPlaying() const;

    // Whether a frame can be drawn: the first frame has arrived.
    bool hasPicture() const { return m_player != nullptr; }
    // Draws the frame on the stage into image (which keeps its size) by the
    // control's scale mode; the image is left as it is without a picture.
    void render(QImage& image, int scaleMode);
    // The pointer and keys over the picture, for the movie's buttons: point
    // is in the pixels of an image of imageSize drawn by scaleMode, as
    // render draws it. The picture changes when a button changes its look.
    void mouseMove(QPointF point, QSize imageSize, int scaleMode);
    void mousePress();
    void mouseRelease();
    void keyPress(int key, const QString& text);
    void keyRelease(int key);
    // Whether the pointer is over a button of the movie (a hand then).
    bool cursorIsHand() const;
    // The control's stage colour (0xRRGGBB) drawn under the movie instead of
    // its own; -1 keeps the movie's.
    void setStageColor(int color);

signals:
    // The ready state or the stage colour changed.
    void loadProgress();
    // The picture changed: another frame, or the first one arrived.
    void pictureChanged();

private:
    void readFileChunk();
    void feed(QByteArrayView bytes);
    void finishLoading(bool failed);
    std::int64_t now() const { return m_clock.nsecsElapsed(); }
    // Reads the movie again when more frames have arrived than the player
    // holds, at most so often.
    void readArrivedFrames();
    void makePlayer();
    // Brings the player to the clock's frame and sets the frame timer.
    void showClockFrame();
    void adoptMovieState(bool wasPlaying, int expectedFrame);
    template <typename Input> void withInput(Input input);
    void scheduleFrame();
    // The frames the clock runs through before it starts over.
    int loopLength() const;
    // Mixes the movie's sound up to a little ahead of what is heard, or
    // pauses the output while the clock stands.
    void feedAudio();
    // Where the stream sound being heard is on the stream's clock; none
    // without an output or while the stream is still.
    std::optional<std::uint64_t> heardStreamTime() const;
    // Sets the clock to the frame the heard stream sound is on.
    void followSound();
    void dropAudio();

    swf::SwfStream m_stream;
    swf::SwfTimeline m_timeline;
    bool m_timelineStarted = false;
    bool m_loop;
    bool m_loadFailed = false;
    QElapsedTimer m_clock;
    std::unique_ptr<QFile> m_file;
    QString m_folder; // the movie file's folder; empty for a movie read over the network
    // Ends a transfer: drops the movie's connections to the reply, aborts it
    // and deletes it later.
    struct ReplyAborter {
        QObject* movie;
        void operator()(QNetworkReply* reply) const;
    };
    std::unique_ptr<QNetworkReply, ReplyAborter> m_reply;

    // The movie as last read, and the player of it (with the stage colour).
    std::shared_ptr<const swf::SwfMovie> m_movie;
    std::unique_ptr<swf::SwfPlayer> m_player;
    int m_stageColor = -1;
    int m_framesRead = 0;        // frames loaded when the movie was last read
    bool m_readComplete = false; // the last reading had the whole movie
    std::int64_t m_readAt = 0;   // when it ended
    std::int64_t m_readCost = 0; // how long it took
    QTimer m_readTimer;
    QTimer m_frameTimer;
    // Time the last steps of the clock took, for the warning
    // about frames that take longer than their interval.
    std::int64_t m_frameWork = 0;
    swf::RenderQuality m_quality = swf::RenderQuality::High;
    bool m_slowWarned = false;

    // The movie's sound (null: silent), and what was written to it: each
    // piece mixed, where it starts in the output and on the stream's clock.
    // Pieces older than a jump of the stream are dropped.
    struct AudioPiece {
        std::uint64_t written = 0;
        std::uint64_t streamTime = 0;
        int frames = 0;
        bool streaming = false;
    };
    std::unique_ptr<PcmAudioOutput> m_audio;
    bool m_audioTried = false;
    std::deque<AudioPiece> m_audioPieces;
    std::vector<std::int16_t> m_mixBuffer;
    QTimer m_audioTimer;
};

} // namespace kavimo
