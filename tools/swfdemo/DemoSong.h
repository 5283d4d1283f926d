#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace kavimo::swf::demo {

// The demo's songs, old folk and nursery tunes, sung by a soft sine voice
// with a touch of triangle. Tune 0 is "Twinkle, twinkle, little star", two
// lines of it, one note a half second: the first note is C5 from
// kSongStart for kSongBeat seconds. Longer tunes go faster so that each
// fits the movie's ten seconds.
inline constexpr int kTunes = 8;
inline constexpr double kSongStart = 0.25; // seconds
inline constexpr double kSongBeat = 0.5;   // seconds a quarter note
inline constexpr double kSongFirstNoteHz = 523.25;

// The song as mono 16-bit samples at rate, lasting seconds (silence after
// the last note).
std::vector<std::int16_t> songSamples(int rate, double seconds, int tune = 0);

// A short rising chirp for a button press, mono 16-bit at rate.
std::vector<std::int16_t> chirpSamples(int rate);

// The movie's stream sound: the contents of its SoundStreamHead tag and of
// one SoundStreamBlock tag for each frame.
struct StreamSound {
    int codec = 0; // as SoundFormat numbers it
    QByteArray head;
    std::vector<QByteArray> blocks;
};

// The song laid out in blocks of frames at frameRate: MP3 when the
// decoding library can encode it, else uncompressed 16-bit.
StreamSound songStream(int frames, double frameRate, int tune = 0);

} // namespace kavimo::swf::demo
