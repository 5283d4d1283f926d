/*
 * Adapts a FlashControl to the MovieControl interface: each setter passes its argument unchanged
 * to the held control, so play logic written against MovieControl drives the real player.
 */
#pragma once

#include "platform/gui/FlashControl.h"
#include "playback/PlayerSurface.h"

namespace kavimo {

// Lets the play logic drive the real player control.
class FlashMovieControl : public MovieControl {
public:
    explicit FlashMovieControl(FlashControl& control) : m_control(control) {}
    void setMovie(const QString& movie) override { m_control.setMovie(movie); }
    void setFlashVars(const QString& vars) override { m_control.setFlashVars(vars); }
    void setLoop(bool loop) override { m_control.setLoop(loop); }
    void setScaleMode(int mode) override { m_control.setScaleMode(mode); }
    void setBackgroundColor(int color) override { m_control.setBackgroundColor(color); }

private:
    // Held by reference, so the FlashControl must outlive this adapter.
    FlashControl& m_control;
};

} // namespace kavimo
