#pragma once

#include "swf/MovieClip.h"
#include "swf/avm1/Machine.h"
#include "swfrender/ButtonInput.h"
#include "swfrender/Renderer.h"
#include "swfsound/SoundMixer.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kavimo::swf {

// A movie playing: its clips and the renderer that draws them. Frames count
// from 1; a new player shows the first frame.
class SwfPlayer {
  public:
    // withSound: the frames shown start their sounds and the stream for
    // mixAudio. Without it nothing is decoded and the mix stays silent, for
    // whoever only draws.
    explicit SwfPlayer(std::shared_ptr<const SwfMovie> movie, bool withSound = false);
    ~SwfPlayer();

    const SwfMovie& movie() const { return *m_context.movie; }
    MovieClip& root() { return *m_root; }
    const MovieClip& root() const { return *m_root; }

    // One tick of the movie's clock: the clips move on, then their scripts
    // run, then what is under a still pointer is looked at again.
    void tick();
    // The machine that runs the movie's scripts.
    avm1::Machine& scripts() { return *m_machine; }

    // The pointer and keys. Points are stage pixels from the stage's top
    // left (what stageTransform maps into a view). Buttons change their
    // looks at once; the action blocks of the transitions wait in a queue.
    void mouseMove(QPointF stagePixels);
    void mousePress();
    void mouseRelease();
    // code: a Qt::Key; text: what the key types, if anything.
    void keyPress(int code, const QString& text);
    void keyRelease(int code);
    // Whether the pointer is over a button that takes it (a hand then).
    bool cursorIsHand() const { return m_input.cursorIsHand(); }
    // The action blocks the input ran since the last call, in order.
    std::vector<QueuedButtonAction> takeButtonActions() { return std::exchange(m_ranActions, {}); }

    // Draws the stage into image (which keeps its size) by scaleMode, as
    // SwfRenderer::stageTransform places it.
    void render(QImage& image, RenderQuality quality, int scaleMode = 0);
    // The stage at size (the stage's own size when empty), exactly fitted.
    QImage render(QSize size, RenderQuality quality);

    QSize stageSize() const;

    // The folder of the movie's file, where the files its scripts load
    // must be (none: a movie read over the network loads nothing).
    void setFolder(const QString& folder) { m_folder = folder; }
    // The clip a level above the main timeline shows, or null.
    const MovieClip* level(int number) const;

    // The movie's sound: event sounds and the main timeline's stream.
    SoundMixer& sound() { return *m_sound; }
    const SoundMixer& sound() const { return *m_sound; }
    // Mixes the next frames (stereo frames at 44.1 kHz) of the movie's
    // sound into out (2 * frames samples); returns frames.
    int mixAudio(std::int16_t* out, int frames);
    // Appends the sound that plays while the current frame is on show, up
    // to the next tick: until the next frame's place on the stream when
    // the stream plays, else a frame at the frame rate. Returns the frames
    // added. For rendering a movie's sound tick by tick.
    int mixTickAudio(std::vector<std::int16_t>& out);

  private:
    struct ScriptSound;
    ClipContext m_context;
    // Plays the scripts' Sound objects on the mixer; outlives the machine.
    std::unique_ptr<ScriptSound> m_scriptSound;
    // Before the root, so it outlives every clip it watches.
    std::unique_ptr<avm1::Machine> m_machine;
    std::unique_ptr<SoundMixer> m_sound; // before the root, which tells it its first frame
    double m_tickAudio = 0;              // the frame-rate ticks' fractions of a sample
    std::unique_ptr<MovieClip> m_root;
    // The levels loaded over the main timeline, by number; after the root
    // so that the machine watching them outlives them.
    std::map<int, std::unique_ptr<MovieClip>> m_levels;
    QString m_folder;
    bool m_levelBackground = false;
    SwfRenderer m_renderer;
    ButtonInput m_input;
    std::vector<QueuedButtonAction> m_ranActions;
    bool m_withSound = false;

    void runButtonActions();
    void runLoads();
};

// The key code a button's key condition uses for a key (a Qt::Key and what
// it types); 0 for keys that buttons cannot ask for.
std::uint8_t buttonKeyCode(int qtKey, const QString& text);

// Reads a movie file from disk; nullptr with a one-line reason in error.
std::shared_ptr<const SwfMovie> loadSwfFile(const QString& path, QString& error);

} // namespace kavimo::swf
