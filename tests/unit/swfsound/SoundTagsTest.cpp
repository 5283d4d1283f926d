// The sound tags read back as written, and a tag cut short reads as nothing
// rather than as a record with invented values.
#include "swfsound/SoundTags.h"

#include "SoundWriter.h"

#include <gtest/gtest.h>

using namespace kavimo::swf;
namespace w = kavimo::swf::writer;

namespace {

// Sets every optional part of the record: an in point, an out point above 65535, a loop count and
// two envelope points. This way a write and read back exercises each field.
SoundInfo fullInfo() {
    SoundInfo info;
    info.syncNoMultiple = true;
    info.inPoint = 100;
    info.outPoint = 70000;
    info.loops = 3;
    info.envelope = {{0, 32768, 0}, {44100, 0, 32768}};
    return info;
}

// The ASSERT on the envelope sizes ends the helper before the loop could index past the shorter
// envelope.
void expectSameInfo(const SoundInfo& a, const SoundInfo& b) {
    EXPECT_EQ(a.syncStop, b.syncStop);
    EXPECT_EQ(a.syncNoMultiple, b.syncNoMultiple);
    EXPECT_EQ(a.inPoint, b.inPoint);
    EXPECT_EQ(a.outPoint, b.outPoint);
    EXPECT_EQ(a.loops, b.loops);
    ASSERT_EQ(a.envelope.size(), b.envelope.size());
    for (std::size_t i = 0; i < a.envelope.size(); ++i) {
        EXPECT_EQ(a.envelope[i].position44, b.envelope[i].position44);
        EXPECT_EQ(a.envelope[i].left, b.envelope[i].left);
        EXPECT_EQ(a.envelope[i].right, b.envelope[i].right);
    }
}

} // namespace

TEST(SoundTags, DefineSoundKeepsFormatCountAndData) {
    const SoundFormat f{SoundAdpcm, 1, true, true};
    // The reader keeps the count and the bytes as given. It does not check 12345 samples against
    // three bytes of data.
    const auto d = readDefineSound(w::defineSound(7, f, 12345, "abc"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->id, 7);
    EXPECT_EQ(d->format.codec, SoundAdpcm);
    // Rate code 1 maps to 11025 Hz.
    EXPECT_EQ(d->format.sampleRate(), 11025);
    EXPECT_TRUE(d->format.stereo);
    EXPECT_EQ(d->sampleCount, 12345u);
    EXPECT_EQ(d->data, "abc");
    // A codec the format does not have is no sound at all.
    EXPECT_FALSE(readDefineSound(w::defineSound(7, SoundFormat{9, 1, true, true}, 1, "x")));
    // The codecs that fix their own rate ignore the rate bits.
    EXPECT_EQ((SoundFormat{SoundNellymoser8k, 3, true, false}).sampleRate(), 8000);
    // Speex reads as 16000 Hz even with rate code 0.
    EXPECT_EQ((SoundFormat{SoundSpeex, 0, true, false}).sampleRate(), 16000);
}

TEST(SoundTags, StartSoundInfoRoundTripsAndEveryShortPrefixFails) {
    const QByteArray content = w::startSound(3, fullInfo());
    const auto s = readStartSound(content);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->soundId, 3);
    expectSameInfo(s->info, fullInfo());
    // Every prefix, from 0 bytes up to one byte short of the whole, must fail. So every field up
    // to the last byte of the last envelope point is required.
    for (qsizetype n = 0; n < content.size(); ++n)
        EXPECT_FALSE(readStartSound(content.first(n))) << "prefix of " << n << " bytes";

    SoundInfo stop;
    stop.syncStop = true;
    // The second form names the sound by a class name instead of an id and carries the same
    // SoundInfo.
    const auto s2 = readStartSound2(w::startSound2("Song", stop));
    ASSERT_TRUE(s2);
    EXPECT_EQ(s2->className, "Song");
    expectSameInfo(s2->info, stop);
}

TEST(SoundTags, StreamHeadAndBlocksByCodec) {
    SoundStreamHeadTag head;
    head.playback = {SoundPcmLittle, 2, true, true};
    head.stream = {SoundMp3, 3, true, false};
    head.samplesPerBlock = 1152;
    // A negative value is used so that the round trip shows the seek is read as signed.
    head.latencySeek = -5;
    const auto h = readSoundStreamHead(w::soundStreamHead(head));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->playback.rateCode, 2);
    EXPECT_TRUE(h->playback.stereo);
    EXPECT_EQ(h->stream.codec, SoundMp3);
    EXPECT_EQ(h->stream.rateCode, 3);
    EXPECT_FALSE(h->stream.stereo);
    EXPECT_EQ(h->samplesPerBlock, 1152);
    EXPECT_EQ(h->latencySeek, -5);

    // An MP3 block starts with its sample count and seek; others are data.
    const auto mp3 = readSoundStreamBlock(w::soundStreamBlock("frame", 576, 12), SoundMp3);
    // The writer puts the count 576 and the seek 12 before the MP3 data; the reader strips them,
    // leaving only "frame" as data.
    ASSERT_TRUE(mp3);
    EXPECT_EQ(mp3->sampleCount, 576);
    EXPECT_EQ(mp3->seek, 12);
    EXPECT_EQ(mp3->data, "frame");
    // The same three bytes fail as an MP3 block but read entirely as data for ADPCM.
    EXPECT_FALSE(readSoundStreamBlock("abc", SoundMp3));
    const auto adpcm = readSoundStreamBlock("abc", SoundAdpcm);
    ASSERT_TRUE(adpcm);
    // Blocks other than MP3 carry no sample count, so the optional stays empty.
    EXPECT_FALSE(adpcm->sampleCount);
    EXPECT_EQ(adpcm->data, "abc");
}

TEST(SoundTags, ButtonSoundsByTransition) {
    ButtonSoundTag t;
    t.buttonId = 9;
    // Entries are indexed by transition 0 to 3. Entry 1 uses a default SoundInfo, and entries 0
    // and 3 are left unset to check they read back empty.
    t.sounds[1] = ButtonSoundTag::Entry{4, {}};
    t.sounds[2] = ButtonSoundTag::Entry{5, fullInfo()};
    const QByteArray content = w::defineButtonSound(t);
    const auto b = readDefineButtonSound(content);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->buttonId, 9);
    EXPECT_FALSE(b->sounds[0]);
    ASSERT_TRUE(b->sounds[1]);
    EXPECT_EQ(b->sounds[1]->soundId, 4);
    ASSERT_TRUE(b->sounds[2]);
    expectSameInfo(b->sounds[2]->info, fullInfo());
    EXPECT_FALSE(b->sounds[3]);
    // Dropping the last byte cuts the final entry's info, and the whole tag then reads as nothing.
    EXPECT_FALSE(readDefineButtonSound(content.chopped(1)));
}
