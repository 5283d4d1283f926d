#pragma once

#include "platform/gui/FlashControl.h"
#include "playback/TransportViews.h"

namespace kavimo {

// Lets the transport drive the frames of an animation in the real player control.
class FlashAnimationControl : public AnimationControl {
public:
    explicit FlashAnimationControl(FlashControl& control) : m_control(control) {}
    int ReadyState() const override { return m_control.ReadyState(); }
    int TotalFrames() const override { return m_control.TotalFrames(); }
    int FrameNum() override { return m_control.FrameNum(); }
    int CurrentFrame() override { return m_control.CurrentFrame(); }
    bool IsPlaying() override { return m_control.IsPlaying(); }
    void GotoFrame(int frame) override { m_control.GotoFrame(frame); }
    void Play() override { m_control.Play(); }
    void Stop() override { m_control.Stop(); }

private:
    FlashControl& m_control;
};

} // namespace kavimo
