// Every picture the window names is built in, at its designed size, and shows
// something; stretched pictures stretch without seams.
#include "ui/art/Art.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// One designed picture: the name the window asks for and its exact width and height in pixels.
struct Case {
    const char* name;
    int width, height;
};

// The designed sizes, kept apart from the generator's list on purpose.
const Case kCases[] = {
    {"sbtnMain", 36, 36},
    {"sbtnMusic", 36, 36},
    {"sbtnSpell", 36, 36},
    {"sbtnWord", 36, 36},
    {"stbnNumber", 36, 36},
    {"sbtnEnglish", 36, 36},
    {"sbtnknowledge", 36, 36},
    {"sbtnTools", 36, 36},
    {"sbtnMore", 36, 36},
    {"sbtnMain_hover", 36, 36},
    {"sbtnMusic_hover", 36, 36},
    {"sbtnSpell_hover", 36, 36},
    {"sbtnWord_hover", 36, 36},
    {"stbnNumber_hover", 36, 36},
    {"sbtnEnglish_hover", 36, 36},
    {"sbtnTools_hover", 36, 36},
    {"sbtnknowledge_hover", 36, 36},
    {"sbtnMore_hover", 36, 36},
    {"imgCurPos", 9, 8},
    {"imgTl", 5, 84},
    {"imgTc", 64, 84},
    {"imgTr", 5, 84},
    {"logo", 180, 60},
    {"imgBottomLeft", 5, 27},
    {"imgBottom", 64, 27},
    {"imgBottomRight", 5, 27},
    {"limgMenu1", 33, 19},
    {"limgMenu2", 33, 19},
    {"limgMenu3", 33, 19},
    {"limgMin1", 33, 19},
    {"limgMin2", 33, 19},
    {"limgMin3", 33, 19},
    {"limgMax1", 33, 19},
    {"limgMax2", 33, 19},
    {"limgMax3", 33, 19},
    {"limgNor1", 33, 19},
    {"limgNor2", 33, 19},
    {"limgNor3", 33, 19},
    {"limgClose1", 43, 19},
    {"limgClose2", 43, 19},
    {"limgClose3", 43, 19},
    {"tree0", 16, 16},
    {"tree1", 16, 16},
    {"tree2", 16, 16},
    {"tree3", 16, 16},
    {"tree4", 16, 16},
    {"tree5", 16, 16},
    {"tree6", 16, 16},
    {"tree7", 16, 16},
    {"playmode0", 24, 24},
    {"playmode1", 24, 24},
    {"playmode2", 24, 24},
    {"playmode3", 24, 24},
    {"il2_0", 16, 16},
    {"il2_1", 16, 16},
    {"il2_8", 24, 24},
    {"il2_9", 24, 24},
    {"il2_14", 24, 24},
    {"il2_15", 24, 24},
    {"btnPre", 24, 24},
    {"btnNext", 24, 24},
    {"sbtnFullScreen", 24, 24},
    {"btnExitFullScreen", 30, 24},
    {"imgSearch", 21, 20},
    {"imgVolume", 30, 71},
    {"pnlPlayFlvBg", 64, 50},
    {"imgScrollTop", 13, 9},
    {"imgScrollBottom", 13, 9},
    {"imgScrollMiddle", 13, 32},
    {"imgScrollTop2", 13, 3},
    {"imgScrollMiddle2", 13, 32},
    {"imgScrollBottom2", 13, 3},
};

// Lets gtest print a parameter as "name WxH" in failure messages instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << ' ' << c.width << 'x' << c.height;
}

class ArtPicture : public ::testing::TestWithParam<Case> {};

// A picture passes when it loads and matches its designed size exactly. It must also have at least
// one pixel with alpha of 128 or more, and more than one distinct colour. Converting to ARGB32
// first gives pixel() a single format to read alpha from.
TEST_P(ArtPicture, HasDesignedSizeAndShowsSomething) {
    const Case c = GetParam();
    const QPixmap px = kavimo::artPixmap(QString::fromLatin1(c.name));
    ASSERT_FALSE(px.isNull());
    EXPECT_EQ(px.size(), QSize(c.width, c.height));

    const QImage img = px.toImage().convertToFormat(QImage::Format_ARGB32);
    int visible = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb rgb = img.pixel(x, y);
            if (qAlpha(rgb) >= 128)
                ++visible;
            // Transparent pixels are counted too, so one opaque colour on a transparent background
            // passes the colour check.
            colours.insert(rgb);
        }
    }
    EXPECT_GT(visible, 0) << "nothing visible";
    EXPECT_GT(colours.size(), 1) << "a single flat colour";
}

// Each instance is named after its picture, so a failure names the picture directly.
INSTANTIATE_TEST_SUITE_P(Designed, ArtPicture, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stretched picture must not vary along its stretch, or the window shows
// smeared or repeated details.
TEST(ArtPicture, StretchedPicturesAreUniformAlongTheStretch) {
    // A horizontal stretch must keep each row one colour; a vertical stretch must keep each column
    // one colour.
    struct Stretch {
        const char* name;
        bool horizontal;
    };
    for (const Stretch s :
         {Stretch{"imgTc", true}, Stretch{"imgBottom", true}, Stretch{"pnlPlayFlvBg", true},
          Stretch{"imgScrollMiddle", false}, Stretch{"imgScrollMiddle2", false}}) {
        SCOPED_TRACE(s.name);
        const QImage img = kavimo::artImage(QString::fromLatin1(s.name));
        ASSERT_FALSE(img.isNull());
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // For example, imgTc is 64x84 and stretches horizontally, so in each of its 84
                // rows all 64 pixels must equal the pixel in column 0.
                const QRgb ref = s.horizontal ? img.pixel(0, y) : img.pixel(x, 0);
                // ASSERT ends the whole test at the first differing pixel. One bad picture is
                // reported once rather than once per pixel, but the pictures after it go
                // unchecked.
                ASSERT_EQ(img.pixel(x, y), ref) << "at " << x << "," << y;
            }
    }
}

// A name that is not built in gives a null result from both artPixmap and artImage, not an empty
// picture.
TEST(ArtPicture, UnknownNameGivesNullPicture) {
    EXPECT_TRUE(kavimo::artPixmap(QStringLiteral("noSuchPicture")).isNull());
    EXPECT_TRUE(kavimo::artImage(QStringLiteral("noSuchPicture")).isNull());
}

// The Active mode of the icon stands for hover. The test checks only that it differs from the
// Normal mode, not that it is brighter.
TEST(ArtPicture, ChannelIconBrightensOnHover) {
    const QIcon icon = kavimo::artIcon(QStringLiteral("sbtnMusic"));
    const QImage normal = icon.pixmap(QSize(36, 36), QIcon::Normal).toImage();
    const QImage active = icon.pixmap(QSize(36, 36), QIcon::Active).toImage();
    ASSERT_FALSE(normal.isNull());
    EXPECT_NE(normal, active);
}

} // namespace
