#include "swf/SwfTimeline.h"

#include <algorithm>

namespace kavimo::swf {

namespace {
constexpr std::int64_t kSecond = 1'000'000'000;
} // namespace

void SwfTimeline::start(int totalFrames, std::uint16_t frameRateFixed, std::int64_t now) {
    m_total = std::max(0, totalFrames);
    m_loaded = 0;
    m_complete = false;
    m_rateFixed = frameRateFixed == 0 ? kDefaultRate : frameRateFixed;
    m_current = 0;
    m_playing = m_total > 0;
    // Frame 0 is shown once it has arrived.
    m_waiting = m_playing;
    m_waitFor = 0;
    anchor(now);
}

void SwfTimeline::anchor(std::int64_t now) {
    m_anchorFrame = m_current;
    m_anchorTime = now;
    m_steps = 0;
}

std::int64_t SwfTimeline::framesDue(std::int64_t now) const {
    if (now <= m_anchorTime)
        return 0;
    // elapsed * rate with the 8.8 rate kept exact: elapsed * fixed / (256 s).
    const std::int64_t elapsed = now - m_anchorTime;
    const std::int64_t whole = elapsed / kSecond;
    const std::int64_t part = elapsed % kSecond;
    const std::int64_t wholeFixed = whole * m_rateFixed;
    return wholeFixed / 256 + ((wholeFixed % 256) * kSecond + part * m_rateFixed) / (256 * kSecond);
}

std::int64_t SwfTimeline::nextFrameTime() const {
    if (!m_playing || m_waiting)
        return -1;
    // The first time at which framesDue reaches m_steps + 1: ceil(steps * 256 s / rate).
    const std::int64_t num = (m_steps + 1) * 256;
    return m_anchorTime + (num / m_rateFixed) * kSecond +
           ((num % m_rateFixed) * kSecond + m_rateFixed - 1) / m_rateFixed;
}

void SwfTimeline::advance(std::int64_t now) {
    if (!m_playing || m_waiting || m_total == 0)
        return;
    m_steps = framesDue(now);
    const std::int64_t target = m_anchorFrame + m_steps;
    if (target <= lastAvailable()) {
        m_current = int(target);
        return;
    }
    if (!allHere()) {
        // Stand on the last frame that has arrived until the next one comes.
        m_current = std::max(0, lastAvailable());
        m_waiting = true;
        m_waitFor = m_loaded;
        return;
    }
    if (m_loop && m_loaded > 0) {
        m_current = int(target % m_loaded);
        return;
    }
    m_current = std::max(0, m_loaded - 1);
    m_playing = false;
}

void SwfTimeline::setFramesLoaded(int frames, bool complete, std::int64_t now) {
    advance(now);
    m_loaded = std::clamp(frames, 0, m_total);
    m_complete = complete;
    if (!m_waiting || (m_loaded <= m_waitFor && !allHere()))
        return;
    m_waiting = false;
    if (m_loaded > m_waitFor) {
        // The awaited frame is overdue: it shows now and the run goes on from it.
        m_current = m_waitFor;
    } else if (m_loop && m_loaded > 0) {
        // The movie ended short of its stated length: the loop starts over.
        m_current = 0;
    } else {
        m_current = std::max(0, m_loaded - 1);
        m_playing = false;
    }
    anchor(now);
}

void SwfTimeline::setLoop(bool loop, std::int64_t now) {
    advance(now);
    m_loop = loop;
}

void SwfTimeline::play(std::int64_t now) {
    advance(now);
    if (m_total == 0 || m_playing)
        return;
    m_playing = true;
    m_waiting = m_loaded == 0;
    m_waitFor = 0;
    anchor(now);
}

void SwfTimeline::stop(std::int64_t now) {
    advance(now);
    m_playing = false;
    m_waiting = false;
}

void SwfTimeline::gotoFrame(int frame, std::int64_t now) {
    advance(now);
    if (m_total == 0 || m_loaded == 0)
        return;
    m_current = std::clamp(frame, 0, m_loaded - 1);
    m_playing = false;
    m_waiting = false;
    anchor(now);
}

void SwfTimeline::follow(int frame, std::int64_t now) {
    if (!m_playing || m_waiting || m_loaded == 0)
        return;
    m_current = std::clamp(frame, 0, m_loaded - 1);
    anchor(now);
}

} // namespace kavimo::swf
