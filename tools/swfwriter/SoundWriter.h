#pragma once

#include "swfsound/SoundTags.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <optional>

namespace kavimo::swf::writer {

// DefineSound contents (tag code 14); for MP3, data starts with the seek.
QByteArray defineSound(std::uint16_t id, const SoundFormat& format, std::uint32_t sampleCount,
                       QByteArrayView data);
// A SOUNDINFO record: flags, then what they announce.
QByteArray soundInfo(const SoundInfo& info);
// StartSound contents (tag code 15) and StartSound2 contents (tag code 89).
QByteArray startSound(std::uint16_t soundId, const SoundInfo& info);
QByteArray startSound2(QByteArrayView className, const SoundInfo& info);
// SoundStreamHead contents (tag code 18; SoundStreamHead2 is code 45, the
// same layout). The latency seek is written for MP3 only.
QByteArray soundStreamHead(const SoundStreamHeadTag& head);
// SoundStreamBlock contents (tag code 19): MP3 blocks start with their
// sample count and seek.
QByteArray soundStreamBlock(QByteArrayView data, std::optional<std::uint16_t> mp3SampleCount = {},
                            std::int16_t seek = 0);
// DefineButtonSound contents (tag code 17).
QByteArray defineButtonSound(const ButtonSoundTag& sounds);

} // namespace kavimo::swf::writer
