// The demo installation's animation is written by our own writer and read by
// our own reader: a mismatch between them leaves a picture, a text or the
// morph silently missing from the demo, which only a look would notice.
#include "DemoAnimation.h"

#include "swf/MorphShape.h"
#include "swf/SwfMovie.h"
#include "swfrender/Bitmaps.h"
#include "swfrender/Fonts.h"
#include "swfrender/Text.h"

#include <QRectF>
#include <gtest/gtest.h>
#include <set>

using namespace kavimo::swf;

namespace {

TEST(DemoAnimation, EveryDefinitionItHoldsIsReadAndDrawn) {
    QString error;
    const auto movie = readSwfMovie(kavimo::swf::demo::demoAnimation(), &error);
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
    EXPECT_EQ(seen, (std::set<Kind>{Bitmap, Font, StaticText, TextField, Morph}));
}

} // namespace
