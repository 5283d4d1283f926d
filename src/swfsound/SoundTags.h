#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kavimo::swf {

// Sound codecs as the movie numbers them.
enum SoundCodec : int {
    SoundPcmNative = 0, // byte order of the authoring machine: little-endian in practice
    SoundAdpcm = 1,
    SoundMp3 = 2,
    SoundPcmLittle = 3,
    SoundNellymoser16k = 4,
    SoundNellymoser8k = 5,
    SoundNellymoser = 6,
    SoundSpeex = 11,
};

// How a sound's data is stored.
struct SoundFormat {
    int codec = SoundPcmLittle;
    int rateCode = 3; // 0 = 5.5 kHz, 1 = 11 kHz, 2 = 22 kHz, 3 = 44 kHz
    bool sixteenBit = true;
    bool stereo = false;

    // The rate the data holds: the rate code, except for the codecs that
    // fix their own.
    int sampleRate() const;
    int channels() const { return stereo ? 2 : 1; }
};

// DefineSound.
struct SoundDefinition {
    std::uint16_t id = 0;
    SoundFormat format;
    std::uint32_t sampleCount = 0; // per channel, at the data's rate
    QByteArray data;               // for MP3 this starts with the 16-bit seek samples
};

// One point of a sound's volume envelope: the levels (0 to 32768) of the
// left and right output at a position counted in 44.1 kHz samples.
struct EnvelopePoint {
    std::uint32_t position44 = 0;
    std::uint16_t left = 32768;
    std::uint16_t right = 32768;
};

// How a StartSound, a button or a script plays a defined sound. In and out
// points count 44.1 kHz samples from the start of the sound's data.
struct SoundInfo {
    bool syncStop = false;       // stops every playing instance of the sound instead
    bool syncNoMultiple = false; // starts only when the sound is not already playing
    std::optional<std::uint32_t> inPoint;
    std::optional<std::uint32_t> outPoint;
    std::uint16_t loops = 1;
    std::vector<EnvelopePoint> envelope;
};

struct StartSoundTag {
    std::uint16_t soundId = 0; // StartSound only
    QByteArray className;      // StartSound2 only
    SoundInfo info;
};

// SoundStreamHead and SoundStreamHead2.
struct SoundStreamHeadTag {
    SoundFormat playback; // what the author asked the player to mix at (advisory)
    SoundFormat stream;
    std::uint16_t samplesPerBlock = 0; // average, at the stream's rate
    std::int16_t latencySeek = 0;      // MP3 only
};

// One SoundStreamBlock as the stream's codec lays it out: MP3 blocks start
// with their sample count and seek, the others are data only.
struct SoundStreamBlockTag {
    std::optional<std::uint16_t> sampleCount; // MP3 only
    std::int16_t seek = 0;                    // MP3 only
    QByteArray data;
};

// DefineButtonSound: the sound of each transition, in the order idle from
// over (roll out), over from idle (roll over), press, release.
struct ButtonSoundTag {
    std::uint16_t buttonId = 0;
    struct Entry {
        std::uint16_t soundId = 0;
        SoundInfo info;
    };
    std::array<std::optional<Entry>, 4> sounds;
};

// Readers of the tag contents (without the tag header). Each returns nothing
// when the contents are too short or hold an impossible value.
std::optional<SoundDefinition> readDefineSound(QByteArrayView content);
std::optional<StartSoundTag> readStartSound(QByteArrayView content);
std::optional<StartSoundTag> readStartSound2(QByteArrayView content);
std::optional<SoundStreamHeadTag> readSoundStreamHead(QByteArrayView content);
std::optional<SoundStreamBlockTag> readSoundStreamBlock(QByteArrayView content, int codec);
std::optional<ButtonSoundTag> readDefineButtonSound(QByteArrayView content);

// Tag codes of the sound tags.
enum SoundTagCode : int {
    TagDefineSound = 14,
    TagStartSound = 15,
    TagDefineButtonSound = 17,
    TagSoundStreamHead = 18,
    TagSoundStreamBlock = 19,
    TagSoundStreamHead2 = 45,
    TagStartSound2 = 89,
};

} // namespace kavimo::swf
