// The demo installation's animation is written by our own writer and read by
// our own reader and player: a mismatch between them leaves a picture, a text or the
// morph silently missing from the demo, which only a look would notice.
#include "DemoAnimation.h"
#include "DemoSong.h"

#include "swf/MorphShape.h"
#include "swf/SwfMovie.h"
#include "swfrender/Bitmaps.h"
#include "swfrender/Fonts.h"
#include "swfrender/SwfPlayer.h"
#include "swfrender/Text.h"
#include "swfsound/SoundClock.h"

#include <QRectF>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace kavimo::swf;
namespace demo = kavimo::swf::demo;

namespace {

// ownLetters: the card is drawn in the movie's own font, with static texts.
void expectEveryDefinitionReadAndDrawn(const QByteArray& file, bool ownLetters);

std::shared_ptr<const SwfMovie> demoMovie() {
    QString error;
    std::shared_ptr<const SwfMovie> movie = readSwfMovie(demo::demoAnimation(), &error);
    EXPECT_TRUE(movie) << qPrintable(error);
    return movie;
}

// The sound of the frames shown from now on until count more ticks, as the
// tool renders it (stereo at MixRate).
Pcm playFor(SwfPlayer& player, int ticks) {
    Pcm sound;
    for (int i = 0; i < ticks; ++i) {
        player.mixTickAudio(sound);
        player.tick();
    }
    return sound;
}

// The left channel between two times (seconds from the start of sound).
std::vector<std::int16_t> left(const Pcm& sound, double from, double to) {
    std::vector<std::int16_t> out;
    for (auto i = std::size_t(from * MixRate); i < std::size_t(to * MixRate); ++i)
        if (2 * i < sound.size())
            out.push_back(sound[2 * i]);
    return out;
}

double rms(const std::vector<std::int16_t>& s) {
    double sum = 0;
    for (std::int16_t v : s)
        sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

// The pitch of a plain tone from how often it crosses zero.
double zeroCrossingHz(const std::vector<std::int16_t>& s) {
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        crossings += (s[i - 1] < 0) != (s[i] < 0);
    return s.empty() ? 0 : crossings / 2.0 / (double(s.size()) / MixRate);
}

// The first note's middle, away from its rise and fade, from a time at
// which the song starts.
void expectFirstNote(const Pcm& sound, double songStart) {
    const double from = songStart + demo::kSongStart + 0.05;
    const auto note = left(sound, from, from + 0.35);
    ASSERT_FALSE(note.empty());
    EXPECT_GT(rms(note), 1000) << "the song is heard";
    EXPECT_NEAR(zeroCrossingHz(note), demo::kSongFirstNoteHz, demo::kSongFirstNoteHz * 0.02);
    EXPECT_LT(rms(left(sound, songStart, songStart + demo::kSongStart - 0.05)), 50)
        << "quiet before the first note: the song keeps time with the frames";
}

// Each programme of the demo has its own look: the card's pieces drawn in our
// font or in fields of the system's font, long titles, every palette and song.
TEST(DemoAnimation, EveryDefinitionItHoldsIsReadAndDrawn) {
    struct Case {
        const char* what;
        demo::AnimationLook look;
        bool ownLetters;
    };
    const Case cases[] = {
        {"the first programme's look", {}, true},
        {"characters on the card, another palette and song",
         {QStringLiteral("汉字·象形字"), QStringLiteral("日 月"), 1, 1},
         false},
        {"a long title, words and a sum",
         {QStringLiteral("玛丽有只小羊羔"), QStringLiteral("Red 红色 1+1=2"), 2, 3},
         false},
        {"more pieces than the card holds, one letter of our font",
         {QStringLiteral("ABC"), QStringLiteral("a b c d e f g"), 3, 7},
         false},
        {"our letters in another order, numbers past the tables",
         {QStringLiteral("a"), QStringLiteral("e o a e"), 5, 9},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectEveryDefinitionReadAndDrawn(demo::demoAnimation(c.look), c.ownLetters);
    }
}

TEST(DemoAnimation, EverySongFitsTheMovieAndStartsOnTime) {
    constexpr int rate = 22050;
    for (int tune = 0; tune < demo::kTunes; ++tune) {
        SCOPED_TRACE(tune);
        const auto pcm = demo::songSamples(rate, 12, tune);
        auto part = [&](double from, double to) {
            return std::vector<std::int16_t>(pcm.begin() + std::ptrdiff_t(from * rate),
                                             pcm.begin() + std::ptrdiff_t(to * rate));
        };
        EXPECT_LT(rms(part(0, demo::kSongStart - 0.02)), 1) << "silent before the first note";
        EXPECT_GT(rms(part(demo::kSongStart + 0.05, demo::kSongStart + 0.2)), 1000);
        // The movie lasts ten seconds: the song ends before its last frame,
        // and it does not stop early either.
        EXPECT_LT(rms(part(9.8, 12)), 1) << "the song is cut off at the movie's end";
        EXPECT_GT(rms(part(7.5, 8.3)), 500) << "the song still sounds near the end";
    }
    EXPECT_NE(demo::songSamples(rate, 10, 0), demo::songSamples(rate, 10, 1));
}

void expectEveryDefinitionReadAndDrawn(const QByteArray& file, bool ownLetters) {
    QString error;
    const auto movie = readSwfMovie(file, &error);
    ASSERT_TRUE(movie) << qPrintable(error);
    EXPECT_TRUE(movie->error.isEmpty()) << qPrintable(movie->error);
    EXPECT_FALSE(movie->partial);

    // What the demo must show besides shapes and sprites.
    enum Kind { Bitmap, Font, StaticText, TextField, Morph };
    std::set<Kind> seen;
    for (const auto& [id, character] : movie->characters) {
        const auto* raw = std::get_if<RawDefinition>(character.get());
        if (!raw)
            continue;
        SCOPED_TRACE(testing::Message() << "character " << id << ", tag " << raw->code);
        QString why;
        if (isBitmapTag(raw->code)) {
            const auto image = decodeBitmap(*raw, movie->jpegTables, why);
            ASSERT_TRUE(image) << qPrintable(why);
            EXPECT_FALSE(image->isNull());
            seen.insert(Bitmap);
        } else if (raw->code == 10 || raw->code == 48 || raw->code == 75) {
            EXPECT_TRUE(fontFromMovie(*movie, id, why)) << qPrintable(why);
            seen.insert(Font);
        } else if (raw->code == 11 || raw->code == 33 || raw->code == 37) {
            const auto text = buildTextGeometry(*movie, id, why);
            ASSERT_TRUE(text) << qPrintable(why);
            // Some glyph outline: for the field, the system font's.
            QRectF drawn;
            for (const TextPiece& piece : text->pieces)
                drawn |= piece.path.boundingRect();
            EXPECT_GT(drawn.width(), 0);
            EXPECT_GT(drawn.height(), 0);
            seen.insert(raw->code == 37 ? TextField : StaticText);
        } else if (raw->code == TagDefineMorphShape || raw->code == TagDefineMorphShape2) {
            const auto morph =
                parseMorphShape(raw->content, raw->code == TagDefineMorphShape2 ? 2 : 1, why);
            ASSERT_TRUE(morph) << qPrintable(why);
            // Its start and its end are different outlines.
            const Shape start = morphShapeAt(*morph, 0), end = morphShapeAt(*morph, 65535);
            ASSERT_FALSE(start.records.empty());
            ASSERT_FALSE(end.records.empty());
            EXPECT_NE(start.records.front().moveY, end.records.front().moveY);
            seen.insert(Morph);
        }
    }
    // Static texts in our own font are there only when the card uses its
    // letters; the title is always a field of the system's font (a font too).
    if (ownLetters)
        EXPECT_EQ(seen, (std::set<Kind>{Bitmap, Font, StaticText, TextField, Morph}));
    else
        EXPECT_EQ(seen, (std::set<Kind>{Bitmap, Font, TextField, Morph}));
}

} // namespace

TEST(DemoAnimation, SongPlaysAsTheStreamSound) {
    const auto movie = demoMovie();
    ASSERT_TRUE(movie);
    const SoundClock clock(movie->timeline, movie->header.frameRate());
    ASSERT_TRUE(clock.hasStream());
    // MP3 wherever the decoding library can make it.
    EXPECT_EQ(clock.head()->stream.codec,
              avcodec_find_encoder(AV_CODEC_ID_MP3) ? SoundMp3 : SoundPcmLittle);
    // Every frame has its block, and the frames keep about the movie's
    // ten seconds.
    std::set<int> framesWithBlocks;
    for (const SoundClock::Block& b : clock.blocks())
        framesWithBlocks.insert(b.frame);
    EXPECT_EQ(int(framesWithBlocks.size()), demo::kDemoFrames);
    EXPECT_NEAR(double(clock.frameStart(demo::kDemoFrames)) / MixRate, 10.0 * 239 / 240, 0.03);

    SwfPlayer player(movie, true);
    expectFirstNote(playFor(player, 48), 0);
}

TEST(DemoAnimation, LastFrameStopsAndThePlayAgainButtonStartsOver) {
    const auto movie = demoMovie();
    ASSERT_TRUE(movie);
    SwfPlayer player(movie, true);
    const QPointF centre(demo::kPlayAgainX, demo::kPlayAgainY);
    for (int f = 1; f < demo::kDemoFrames; ++f)
        player.tick();
    ASSERT_EQ(player.root().currentFrame(), demo::kDemoFrames);
    EXPECT_FALSE(player.root().isPlaying());
    for (int i = 0; i < 5; ++i)
        player.tick();
    EXPECT_EQ(player.root().currentFrame(), demo::kDemoFrames) << "ticking on stays there";

    // The button takes the pointer over its disc and not beside it.
    player.mouseMove(centre + QPointF(demo::kPlayAgainRadius * 1.3, 0));
    EXPECT_FALSE(player.cursorIsHand());
    const QPointF onDisc = centre + QPointF(0, -demo::kPlayAgainRadius * 0.7);
    const auto colourAt = [&](QPointF p) {
        return player.render(QSize(), RenderQuality::High).pixel(p.toPoint()) & 0xffffff;
    };
    const QRgb up = colourAt(onDisc);
    player.mouseMove(onDisc);
    EXPECT_TRUE(player.cursorIsHand());
    const QRgb over = colourAt(onDisc);
    Pcm quiet;
    player.mixTickAudio(quiet);
    EXPECT_LT(rms(left(quiet, 0, 0.04)), 50) << "the song is over";
    player.mousePress();
    const QRgb down = colourAt(onDisc);
    Pcm chirp;
    for (int i = 0; i < 3; ++i)
        player.mixTickAudio(chirp);
    EXPECT_GT(rms(left(chirp, 0, 0.1)), 1000) << "a press chirps";
    EXPECT_EQ((std::set<QRgb>{up, over, down}).size(), 3u) << "each look shows apart";
    EXPECT_EQ(player.root().currentFrame(), demo::kDemoFrames) << "a press alone stays";
    player.mouseRelease();
    const auto ran = player.takeButtonActions();
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.back().condition, CondOverDownToOverUp);

    EXPECT_EQ(player.root().currentFrame(), 1);
    EXPECT_TRUE(player.root().isPlaying());
    // The button has gone with the last frame, and the song starts again.
    const Pcm again = playFor(player, 24);
    EXPECT_EQ(player.root().currentFrame(), 25);
    EXPECT_FALSE(player.cursorIsHand());
    expectFirstNote(again, 0);
}
