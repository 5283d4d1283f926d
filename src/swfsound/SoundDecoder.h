#pragma once

#include "swfsound/SoundTags.h"

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace kavimo::swf {

// Everything the player mixes is stereo, signed 16-bit, at this rate.
inline constexpr int MixRate = 44100;

// Interleaved stereo samples at MixRate (left, right, left, ...).
using Pcm = std::vector<std::int16_t>;

struct SoundLimits {
    // The longest one decoded sound may be, in stereo frames at MixRate.
    std::uint32_t maxFrames = MixRate * 60 * 5;
};

// Decodes a sound's data piece by piece into Pcm: whole sounds in one piece,
// stream blocks one after the other. The codec's and the resampler's state
// carry over between pieces so that a stream plays without seams; reset()
// forgets them before a piece that does not follow the last.
class SoundDecoder {
  public:
    explicit SoundDecoder(const SoundFormat& format, const SoundLimits& limits = {});
    ~SoundDecoder();
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;

    // False when the codec is missing from the decoding library (it is
    // logged once): every piece then decodes to nothing.
    bool isOpen() const;
    // Appends the samples of data to out, never making out longer than the
    // limit's frames.
    void decode(QByteArrayView data, Pcm& out);
    // Appends what the resampler still holds: after the last piece.
    void finish(Pcm& out);
    void reset();

  private:
    struct State;
    std::unique_ptr<State> m;
};

// A whole DefineSound decoded: its data's samples, the MP3 seek samples
// dropped from the start, cut at the declared sample count. Empty when
// nothing decodes.
Pcm decodeSound(const SoundDefinition& sound, const SoundLimits& limits = {});

} // namespace kavimo::swf
