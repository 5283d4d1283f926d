#pragma once

#include "platform/FlashCallTarget.h"

#include <QWidget>
#include <memory>

class QNetworkAccessManager;

namespace kavimo {

class FlashStage;
class FlvPlayerMovie;
class SwfAnimationMovie;

// The player control. When Movie names "flvplayer.swf" in the program folder
// (with or without a query) it runs our video player movie, started by the
// parameters of FlashVars and of the query (the query's win), and answers
// its requests through CallFunction. Any other movie is a Flash animation
// whose frames the stage draws by ScaleMode over the stage colour (the
// control's BackgroundColor when set, else the movie's own).
//
// Frame numbers: CurrentFrame and GotoFrame count from 0; FrameNum is the
// number of the frame on the stage counted from 1 (TotalFrames on the last
// frame), 0 without frames.
class FlashControl : public QWidget, public FlashCallTarget {
    Q_OBJECT
    Q_PROPERTY(QString Movie READ Movie WRITE setMovie)
    Q_PROPERTY(QString FlashVars READ FlashVars WRITE setFlashVars)
    Q_PROPERTY(bool Loop READ Loop WRITE setLoop)
    Q_PROPERTY(int ScaleMode READ ScaleMode WRITE setScaleMode)
    Q_PROPERTY(int BackgroundColor READ BackgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(int ReadyState READ ReadyState)
    Q_PROPERTY(int TotalFrames READ TotalFrames)
    Q_PROPERTY(int FrameNum READ FrameNum)

public:
    enum class MovieKind { None, VideoPlayer, Animation };

    explicit FlashControl(QWidget* parent = nullptr);
    ~FlashControl() override;

    // False when the video core cannot be made (videos then show nothing);
    // makes it unless made already.
    bool isPlayerAvailable();
    // Whether the video core's library is installed, without loading it
    // (the core itself is made when the first video opens).
    bool isPlayerInstalled() const;
    // The folder of "flvplayer.swf"; the executable's folder unless set.
    void setProgramFolder(const QString& folder);
    QString programFolder() const { return m_programFolder; }

    QString Movie() const { return m_movie; }
    // Loads the movie (the same text again reloads it).
    void setMovie(const QString& movie);
    QString FlashVars() const { return m_flashVars; }
    void setFlashVars(const QString& vars) { m_flashVars = vars; }
    bool Loop() const { return m_loop; }
    void setLoop(bool loop);
    int ScaleMode() const { return m_scaleMode; }
    void setScaleMode(int mode);
    // 0xRRGGBB; -1 uses the movie's own colour.
    int BackgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(int color);
    // 4 once the movie is completely loaded.
    int ReadyState() const;
    int TotalFrames() const;
    int FrameNum();
    int CurrentFrame();
    bool IsPlaying();
    void GotoFrame(int frame);
    void Play();
    void Stop();
    // Throws FlashCallError when the movie has no such function or the
    // request cannot be read.
    QString CallFunction(const QString& request) override;

    MovieKind movieKind() const { return m_kind; }
    // The video player's own full screen: a double click on the picture
    // enters it, Esc leaves it.
    bool isMovieFullScreen() const { return m_fullScreen; }
    void enterMovieFullScreen();
    void leaveMovieFullScreen();
    // The stage widget (the picture; the full-screen window while full screen).
    QWidget* stage() const;

signals:
    void movieFullScreenChanged(bool fullScreen);
    // The video player put a new picture on the stage.
    void videoFrameDrawn();
    // An animation's ready state changed.
    void readyStateChanged(int state);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isPlayerMovie(const QString& movie, QString* query) const;
    void closeMovie();
    void applyBackground();

    QString m_programFolder;
    QString m_movie;
    QString m_flashVars;
    bool m_loop = true;
    int m_scaleMode = 0;
    int m_backgroundColor = -1;
    MovieKind m_kind = MovieKind::None;
    bool m_fullScreen = false;

    std::unique_ptr<FlashStage> m_stage;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<FlvPlayerMovie> m_video;
    std::unique_ptr<SwfAnimationMovie> m_animation;
};

} // namespace kavimo
