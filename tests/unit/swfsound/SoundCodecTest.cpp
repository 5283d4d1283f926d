// Compressed sounds decoded to 44.1 kHz stereo: signals encoded at test
// time by FFmpeg's encoders come back close to what went in.
#include "swfsound/SoundDecoder.h"
#include "swfsound/SoundMixer.h"

#include "SoundFixtures.h"
#include "swfrender/SwfPlayer.h"

#include <gtest/gtest.h>

using namespace kavimo::swf;
using namespace kavimo::swf::test;
namespace w = kavimo::swf::writer;

namespace {

// The root-mean-square difference between out's left side and the signal
// at 44.1 kHz, at the best alignment within a few samples (resampling and
// codecs may shift it slightly), over [from, to).
double rmsError(const Pcm& out, const std::vector<std::int16_t>& want44, std::size_t from,
                std::size_t to) {
    double best = 1e9;
    for (int lag = -8; lag <= 8; ++lag) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) {
            const std::size_t j = std::size_t(std::int64_t(i) + lag);
            sum += std::pow(double(out[2 * i]) - want44[j], 2);
        }
        best = std::min(best, std::sqrt(sum / double(to - from)));
    }
    return best;
}

} // namespace

TEST(SoundCodec, AdpcmEventSoundDecodesCloseToItsSignal) {
    // One ADPCM packet of 4096 samples at 22 kHz, as DefineSound holds it.
    const std::vector<std::int16_t> signal = sine(440, 22050, 4096);
    const std::vector<QByteArray> packets = encode("adpcm_swf", signal, 22050);
    if (packets.empty())
        GTEST_SKIP() << "no ADPCM encoder in this FFmpeg";
    ASSERT_EQ(packets.size(), 1u);
    SoundDefinition sound;
    sound.format = {SoundAdpcm, 2, true, false};
    sound.sampleCount = 4096;
    sound.data = packets[0];
    const Pcm out = decodeSound(sound);
    EXPECT_NEAR(double(out.size()) / 2, 8192, 40);
    const std::vector<std::int16_t> want = sine(440, 44100, 8192 + 16);
    EXPECT_LT(rmsError(out, want, 500, 7500), 12000 * 0.08);
    EXPECT_EQ(upwardCrossings(out, 0, 7350), 73); // 440 Hz over 1/6 s
    // Truncated data decodes what it holds, never more.
    sound.data.chop(sound.data.size() / 2);
    EXPECT_LT(decodeSound(sound).size(), out.size());
}

TEST(SoundCodec, Mp3StreamGivesASineOfTheRightPitchFollowingItsBlocks) {
    const int frames = 40;
    const std::vector<std::int16_t> signal = sine(1000, 44100, 1152 * frames);
    std::vector<QByteArray> packets = encode("libmp3lame", signal, 44100, 128000);
    if (packets.empty())
        packets = encode("libshine", signal, 44100, 128000);
    if (packets.empty())
        GTEST_SKIP() << "no MP3 encoder in this FFmpeg";
    // One MP3 frame of 1152 samples per movie frame, whatever the movie's
    // frame rate says (12 here, where 1152 samples would be 38.3).
    SoundStreamHeadTag head;
    head.stream = {SoundMp3, 3, true, false};
    head.samplesPerBlock = 1152;
    QByteArray tags = w::tag(TagSoundStreamHead2, w::soundStreamHead(head));
    const int movieFrames = int(packets.size());
    for (const QByteArray& p : packets)
        tags += w::tag(TagSoundStreamBlock, w::soundStreamBlock(p, 1152)) + showFrame();
    SwfPlayer player(readSwfMovie(w::movie(tags, std::uint16_t(movieFrames), 10, Compression::None,
                                           {0, 2000, 0, 2000}, 12 * 256)),
                     true);
    ASSERT_TRUE(player.sound().clock().hasStream());
    Pcm out;
    for (int f = 1; f <= movieFrames; ++f) {
        EXPECT_EQ(player.mixTickAudio(out), 1152) << "frame " << f;
        if (f < movieFrames)
            player.tick();
    }
    ASSERT_EQ(out.size(), std::size_t(movieFrames) * 1152 * 2);
    // 1000 Hz: 1000 upward crossings a second, away from the ends.
    const std::size_t from = 4 * 1152, to = from + 44100 / 2;
    ASSERT_LT(to, out.size() / 2);
    EXPECT_NEAR(upwardCrossings(out, from, to), 500, 5);
    EXPECT_NEAR(upwardCrossings(out, from, to, 1), 500, 5);
    double peak = 0;
    for (std::size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(double(out[2 * i])));
    EXPECT_NEAR(peak, 12000, 1500);
}

TEST(SoundCodec, AdpcmSoundOfManyBlocksDecodesWhole) {
    // The encoder makes one packet per 4096-sample block, each with its own
    // 2-bit code size; a DefineSound has the code size once and the blocks
    // after it, unaligned. Splice the packets' bits into one such stream.
    const std::vector<std::int16_t> signal = sine(440, 22050, 3 * 4096);
    const std::vector<QByteArray> packets = encode("adpcm_swf", signal, 22050);
    if (packets.empty())
        GTEST_SKIP() << "no ADPCM encoder in this FFmpeg";
    ASSERT_EQ(packets.size(), 3u);
    const int codeBits = ((std::uint8_t(packets[0][0]) >> 6) & 3) + 2;
    const int blockBits = 22 + 4095 * codeBits;
    w::BitWriter out;
    out.ub(2, std::uint32_t(codeBits - 2));
    for (const QByteArray& p : packets)
        for (int bit = 2; bit < 2 + blockBits; ++bit)
            out.ub(1, (std::uint8_t(p[bit / 8]) >> (7 - bit % 8)) & 1);
    SoundDefinition sound;
    sound.format = {SoundAdpcm, 2, true, false};
    sound.sampleCount = 3 * 4096;
    sound.data = out.data();
    const Pcm pcm = decodeSound(sound);
    EXPECT_NEAR(double(pcm.size()) / 2, 3 * 8192, 60);
    const std::vector<std::int16_t> want = sine(440, 44100, 3 * 8192 + 16);
    EXPECT_LT(rmsError(pcm, want, 500, 3 * 8192 - 500), 12000 * 0.08);
}

TEST(SoundCodec, Mp3EventSoundDropsItsSeekAndEndsAtItsCount) {
    const std::vector<std::int16_t> signal = sine(1000, 44100, 44100);
    const std::vector<QByteArray> frames = encode("libmp3lame", signal, 44100, 128000);
    if (frames.empty())
        GTEST_SKIP() << "no MP3 encoder in this FFmpeg";
    SoundDefinition sound;
    sound.format = {SoundMp3, 3, true, false};
    sound.sampleCount = 40000;
    QByteArray data;
    for (const QByteArray& f : frames)
        data += f;
    const QByteArray seek0("\0\0", 2), seek1000("\xe8\x03", 2);
    sound.data = seek0 + data;
    const Pcm whole = decodeSound(sound);
    EXPECT_EQ(whole.size(), std::size_t(2) * 40000) << "the padding after the count is cut";
    EXPECT_NEAR(upwardCrossings(whole, 4410, 4410 + 22050), 500, 5);
    sound.sampleCount = 0; // no count: everything decoded plays
    sound.data = seek1000 + data;
    const Pcm skipped = decodeSound(sound);
    sound.data = seek0 + data;
    EXPECT_EQ(decodeSound(sound).size() - skipped.size(), std::size_t(2) * 1000);
}

TEST(SoundCodec, Mp3StreamAt22kPlaysWithoutSeams) {
    // Blocks that say they hold a little more than they decode to (590
    // samples for frames of 576) must still join without a gap of
    // silence, which would click.
    const std::vector<std::int16_t> signal = sine(500, 22050, 576 * 60);
    const std::vector<QByteArray> packets = encode("libmp3lame", signal, 22050, 64000);
    if (packets.empty())
        GTEST_SKIP() << "no MP3 encoder in this FFmpeg";
    SoundStreamHeadTag head;
    head.stream = {SoundMp3, 2, true, false};
    head.samplesPerBlock = 576;
    QByteArray tags = w::tag(TagSoundStreamHead2, w::soundStreamHead(head));
    for (const QByteArray& p : packets)
        tags += w::tag(TagSoundStreamBlock, w::soundStreamBlock(p, 590)) + showFrame();
    SwfPlayer player(readSwfMovie(w::movie(tags, std::uint16_t(packets.size()), 10,
                                           Compression::None, {0, 2000, 0, 2000}, 38 * 256)),
                     true);
    Pcm out;
    for (std::size_t f = 1; f < packets.size(); ++f) {
        player.mixTickAudio(out);
        player.tick();
    }
    // A 500 Hz sine of 12000 moves at most 855 between samples.
    int largestStep = 0;
    for (std::size_t i = 10 * 1152; i < out.size() / 2 - 5 * 1152; ++i)
        largestStep = std::max(largestStep, std::abs(out[2 * i] - out[2 * i - 2]));
    EXPECT_LT(largestStep, 1300);
}

TEST(SoundCodec, NellymoserAndSpeexKeepThePitch) {
    // Both are mono at 16 kHz in these formats; a 500 Hz tone stays one.
    // Nellymoser as one event sound; Speex as a stream of one frame a block.
    const struct {
        const char* encoder;
        int codec;
        bool blocks;
    } cases[] = {{"nellymoser", SoundNellymoser16k, false}, {"libspeex", SoundSpeex, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoder);
        const std::vector<QByteArray> packets = encode(c.encoder, sine(500, 16000, 16000), 16000);
        if (packets.empty())
            continue; // this FFmpeg has no such encoder
        const SoundFormat format{c.codec, 0, true, false};
        Pcm out;
        if (c.blocks) {
            SoundDecoder decoder(format);
            for (const QByteArray& p : packets)
                decoder.decode(p, out);
            decoder.finish(out);
        } else {
            SoundDefinition sound;
            sound.format = format;
            for (const QByteArray& p : packets)
                sound.data += p;
            out = decodeSound(sound);
        }
        ASSERT_GT(out.size(), std::size_t(2) * (4410 + 22050));
        EXPECT_NEAR(upwardCrossings(out, 4410, 4410 + 22050), 250, 6);
    }
}

TEST(SoundCodec, EmptyOrDamagedDataStaysSafe) {
    // Empty or damaged data gives nothing or noise, never a crash.
    for (int codec : {SoundAdpcm, SoundMp3, SoundNellymoser, SoundSpeex, SoundPcmLittle}) {
        SoundDefinition sound;
        sound.format = {codec, 1, true, true};
        EXPECT_TRUE(decodeSound(sound).empty()) << codec;
        sound.data = QByteArray(333, '\xff');
        (void)decodeSound(sound);
    }
}

TEST(SoundCodec, DecodedLengthKeepsToTheLimit) {
    SoundDefinition sound;
    sound.format = {SoundPcmLittle, 1, true, false};
    sound.data = QByteArray(11025 * 2 * 4, '\x10'); // 4 s at 11 kHz
    SoundLimits limits;
    limits.maxFrames = MixRate; // 1 s
    EXPECT_EQ(decodeSound(sound, limits).size(), std::size_t(MixRate) * 2);
    EXPECT_NEAR(double(decodeSound(sound).size()), 4.0 * MixRate * 2, 64);
}
