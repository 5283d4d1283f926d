// The sound `kavimo-tool render --audio` writes for movies of our own: an
// MP3 stream, an ADPCM event sound and a looped sound with an envelope,
// read back from the WAV file and held against what their tags ask for.
#include "SoundFixtures.h"
#include "TempTree.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>

using namespace kavimo::swf;
using namespace kavimo::swf::test;
namespace w = kavimo::swf::writer;

namespace {

struct Wav {
    bool ok = false;
    QString error;
    Pcm samples; // 44.1 kHz stereo
};

// Renders frames of movie through the tool and reads the WAV it wrote,
// checking the header says 16-bit stereo PCM at 44.1 kHz.
Wav renderWav(const QByteArray& movie, int frames) {
    kavimo::test::TempTree tree;
    const QString swf = tree.write("m.swf", movie);
    const QString wav = tree.path("m.wav");
    QProcess tool;
    tool.start(QStringLiteral(KAVIMO_TOOL),
               {"render", swf, "--frames", QString::number(frames), "--audio", wav});
    Wav out;
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) {
        tool.kill();
        out.error = QString::fromUtf8(tool.readAllStandardError());
        return out;
    }
    QFile file(wav);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = "no WAV written";
        return out;
    }
    const QByteArray b = file.readAll();
    auto u16 = [&b](int at) { return int(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8); };
    auto u32 = [&](int at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
    if (b.size() < 44 || !b.startsWith("RIFF") || b.mid(8, 8) != "WAVEfmt " || u16(20) != 1 ||
        u16(22) != 2 || u32(24) != 44100u || u16(34) != 16 || u32(40) != std::uint32_t(b.size() - 44)) {
        out.error = "not a 44.1 kHz 16-bit stereo WAV";
        return out;
    }
    out.samples.resize(std::size_t(b.size() - 44) / 2);
    for (std::size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = std::int16_t(u16(44 + int(i) * 2));
    out.ok = true;
    return out;
}

double peak(const Pcm& pcm, std::size_t from, std::size_t to, int channel = 0) {
    double p = 0;
    for (std::size_t i = from; i < to; ++i)
        p = std::max(p, std::abs(double(pcm[2 * i + std::size_t(channel)])));
    return p;
}

} // namespace

// A stream of 1000 Hz in MP3 blocks of 1152 samples, one per frame: the
// file holds one block's worth per frame rendered, at the signal's pitch
// and level on both sides.
TEST(RenderedWav, Mp3StreamKeepsItsPitchLevelAndLength) {
    const int frames = 30;
    const std::vector<std::int16_t> signal = sine(1000, 44100, 1152 * frames);
    std::vector<QByteArray> packets = encode("libmp3lame", signal, 44100, 128000);
    if (packets.empty())
        packets = encode("libshine", signal, 44100, 128000);
    if (packets.empty())
        GTEST_SKIP() << "no MP3 encoder in this FFmpeg";
    SoundStreamHeadTag head;
    head.stream = {SoundMp3, 3, true, false};
    head.samplesPerBlock = 1152;
    QByteArray tags = w::tag(TagSoundStreamHead2, w::soundStreamHead(head));
    for (int f = 0; f < frames; ++f)
        tags += w::tag(TagSoundStreamBlock, w::soundStreamBlock(packets[std::size_t(f)], 1152)) +
                showFrame();
    const Wav wav = renderWav(w::movie(tags, std::uint16_t(frames), 10, Compression::None,
                                       {0, 2000, 0, 2000}, 12 * 256),
                              frames);
    ASSERT_TRUE(wav.ok) << wav.error.toStdString();
    ASSERT_EQ(wav.samples.size(), std::size_t(frames) * 1152 * 2);
    const std::size_t from = 4 * 1152, to = from + 44100 / 2;
    EXPECT_NEAR(upwardCrossings(wav.samples, from, to), 500, 5);
    EXPECT_NEAR(upwardCrossings(wav.samples, from, to, 1), 500, 5);
    EXPECT_NEAR(peak(wav.samples, from, to), 12000, 1500);
    EXPECT_NEAR(peak(wav.samples, from, to, 1), 12000, 1500);
}

// An ADPCM event sound of 4096 samples at 22 kHz started in the first
// frame of a 10 fps movie: 440 Hz for 8192 samples at 44.1 kHz, then silence.
TEST(RenderedWav, AdpcmEventSoundPlaysOnceAtItsPitch) {
    const std::vector<std::int16_t> signal = sine(440, 22050, 4096);
    const std::vector<QByteArray> packets = encode("adpcm_swf", signal, 22050);
    if (packets.empty())
        GTEST_SKIP() << "no ADPCM encoder in this FFmpeg";
    ASSERT_EQ(packets.size(), 1u);
    const QByteArray tags =
        w::tag(TagDefineSound, w::defineSound(1, {SoundAdpcm, 2, true, false}, 4096, packets[0])) +
        w::tag(TagStartSound, w::startSound(1, SoundInfo{})) + showFrame() + showFrame() +
        showFrame();
    const Wav wav = renderWav(
        w::movie(tags, 3, 8, Compression::None, {0, 2000, 0, 2000}, 10 * 256), 3);
    ASSERT_TRUE(wav.ok) << wav.error.toStdString();
    ASSERT_EQ(wav.samples.size(), 3u * 4410 * 2);
    EXPECT_EQ(upwardCrossings(wav.samples, 0, 7350), 73); // 440 Hz over 1/6 s
    EXPECT_NEAR(peak(wav.samples, 500, 7500), 12000, 1200);
    EXPECT_EQ(peak(wav.samples, 8192 + 64, 3 * 4410), 0) << "the sound plays once";
}

// A sawtooth of 1000 samples looped three times under an envelope that
// fades the left side out over the 3000 samples played and keeps the right:
// each output sample is the sawtooth's sample at its place in the loop,
// scaled by the envelope at its place in the whole.
TEST(RenderedWav, LoopedSoundFollowsItsEnvelopeAcrossLoops) {
    std::vector<std::int16_t> saw(1000);
    for (int i = 0; i < 1000; ++i)
        saw[std::size_t(i)] = std::int16_t(16 * i);
    SoundInfo info;
    info.loops = 3;
    info.envelope = {{0, 32768, 32768}, {3000, 0, 32768}};
    const QByteArray tags =
        w::tag(TagDefineSound, w::defineSound(1, {SoundPcmLittle, 3, true, false}, 1000,
                                              littleEndian(saw))) +
        w::tag(TagStartSound, w::startSound(1, info)) + showFrame();
    const Wav wav = renderWav(
        w::movie(tags, 1, 8, Compression::None, {0, 2000, 0, 2000}, 10 * 256), 1);
    ASSERT_TRUE(wav.ok) << wav.error.toStdString();
    ASSERT_EQ(wav.samples.size(), 4410u * 2);
    for (int at : {0, 1, 500, 999, 1000, 1500, 2250, 2999}) {
        const double level = 16.0 * (at % 1000);
        EXPECT_NEAR(wav.samples[2 * std::size_t(at)], level * (3000 - at) / 3000, 2) << "left " << at;
        EXPECT_NEAR(wav.samples[2 * std::size_t(at) + 1], level, 1) << "right " << at;
    }
    EXPECT_EQ(peak(wav.samples, 3000, 4410), 0) << "three loops, then silence";
    EXPECT_EQ(peak(wav.samples, 3000, 4410, 1), 0);
}
