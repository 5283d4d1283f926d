#pragma once

#include "swf/MovieClip.h"
#include "swf/avm1/Machine.h"
#include "swfrender/Renderer.h"

#include <QImage>
#include <QString>
#include <memory>

namespace kavimo::swf {

// A movie playing: its clips and the renderer that draws them. Frames count
// from 1; a new player shows the first frame.
class SwfPlayer {
  public:
    explicit SwfPlayer(std::shared_ptr<const SwfMovie> movie);

    const SwfMovie& movie() const { return *m_context.movie; }
    MovieClip& root() { return *m_root; }
    const MovieClip& root() const { return *m_root; }

    // One tick of the movie's clock: the clips move on, then their scripts run.
    void tick();
    // The machine that runs the movie's scripts.
    avm1::Machine& scripts() { return *m_machine; }

    // Draws the stage into image (which keeps its size) by scaleMode, as
    // SwfRenderer::stageTransform places it.
    void render(QImage& image, RenderQuality quality, int scaleMode = 0);
    // The stage at size (the stage's own size when empty), exactly fitted.
    QImage render(QSize size, RenderQuality quality);

    QSize stageSize() const;

  private:
    ClipContext m_context;
    // Before the root, so it outlives every clip it watches.
    std::unique_ptr<avm1::Machine> m_machine;
    std::unique_ptr<MovieClip> m_root;
    SwfRenderer m_renderer;
};

// Reads a movie file from disk; nullptr with a one-line reason in error.
std::shared_ptr<const SwfMovie> loadSwfFile(const QString& path, QString& error);

} // namespace kavimo::swf
