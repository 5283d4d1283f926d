// kavimo-tool on files it cannot use: every command ends at once with a
// non-zero exit and one line on stderr naming the command and the file.
#include "TempTree.h"
#include "ToolRun.h"
#include "SoundWriter.h"
#include "SwfWriter.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using kavimo::test::runTool;
using kavimo::test::TempTree;
using kavimo::test::ToolRun;


// A FIFO with no writer makes an opening read wait, so a command that opened it without care would
// block; `finished` catches that case. The missing path is never created, and tree.path() is a
// directory rather than a file.
TEST(ToolErrors, EndWithOneLineAndANonZeroExit) {
    TempTree tree;
    const QString fifo = tree.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString missing = tree.path("missing.swf");
    // Bytes that are not UTF-8 in a document that says it is.
    const QString badUtf8 = tree.write(
        "bad.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><i><type>1</type><id>1</id>"
                   "<pid></pid><name>\xff\xfe</name></i></r>\n");
    // The document is cut off inside open elements, so it is not well-formed XML.
    const QString notXml = tree.write("cut.xml", "<r><i>\n<type>1</type>\n");

    // Each command is run against the FIFO, a missing file and the directory, plus XML that is
    // malformed or not valid UTF-8. Render is also tried with 0 frames.
    const QStringList cases[] = {
        {"inspect", fifo},          {"inspect", missing},
        {"inspect", tree.path()},   {"version", missing},
        {"version", fifo},          {"version", tree.path()},
        {"stamp", fifo, "1.2.3.4"}, {"stamp", missing, "1.2.3.4"},
        {"catalog", badUtf8},       {"catalog", notXml},
        {"catalog", fifo},          {"catalog", missing},
        {"search", badUtf8, "x"},
        {"render", missing, "--frames", "1", "--out", tree.path("a.png")},
        {"render", fifo, "--frames", "1", "--out", tree.path("b.png")},
        {"render", notXml, "--frames", "1", "--out", tree.path("c.png")},
        {"render", missing, "--frames", "0", "--out", tree.path("d.png")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const ToolRun run = runTool(args, 10000);
        EXPECT_TRUE(run.finished) << "the command blocked";
        // A process that was stopped at the time limit has no exit code or output worth checking,
        // so the remaining checks are skipped for that case.
        if (!run.finished)
            continue;
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.out, QByteArray());
        // The message must start with "kavimo-tool", the command and a colon. It must also contain
        // exactly one newline, at its end, so stderr holds a single line.
        EXPECT_TRUE(run.err.startsWith("kavimo-tool " + args[0].toUtf8() + ": "))
            << run.err.constData();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
        EXPECT_TRUE(run.err.endsWith('\n'));
    }
}

// render draws the stage after the frames asked for, at the size asked for.
TEST(ToolRender, WritesTheStageAfterTheFramesAskedFor) {
    using namespace kavimo::swf;
    TempTree tree;
    // The shape spans 0 to 4000 twips across and 0 to 2000 down, which is 200 × 100 pixels at 20
    // twips per pixel. The first record moves and sets fill 1; the four edges sum to zero in x and
    // y, so the outline closes where it started.
    auto square = [](std::uint16_t id, Rgba colour) {
        Shape s;
        s.id = id;
        s.version = 3;
        s.bounds = {0, 4000, 0, 2000};
        StyleTable t;
        FillStyle f;
        f.color = colour;
        t.fills = {f};
        s.styleTables = {t};
        ShapeRecord start;
        start.hasMoveTo = start.hasFill1 = true;
        start.fill1 = 1;
        auto edge = [](int dx, int dy) {
            ShapeRecord r;
            r.kind = ShapeRecord::Kind::StraightEdge;
            r.dx = dx;
            r.dy = dy;
            return r;
        };
        s.records = {start, edge(4000, 0), edge(0, 2000), edge(-4000, 0), edge(0, -2000)};
        return writer::tag(writer::defineShapeCode(3), writer::defineShape(s));
    };
    // Places the character at depth 1. With move false it adds a new character; with move true it
    // swaps what depth 1 already holds for the given id.
    auto place = [](std::uint16_t id, bool move) {
        PlaceObject p;
        p.version = 2;
        p.depth = 1;
        p.move = move;
        p.characterId = id;
        p.matrix = Matrix{};
        return writer::tag(writer::placeObjectCode(2), writer::placeObject(p));
    };
    const QByteArray showFrame = writer::tag(1, {});
    // A 200 x 100 stage: red in the first frame, blue from the second.
    const QByteArray tags = square(1, {255, 0, 0, 255}) + square(2, {0, 0, 255, 255}) +
                            place(1, false) + showFrame + place(2, true) + showFrame;
    // The stage rectangle of 4000 × 2000 twips matches the square, so the middle pixel falls
    // inside whichever square is showing.
    const QString movie = tree.write("m.swf", writer::movie(tags, 2, 8, Compression::Zlib,
                                                            Rect{0, 4000, 0, 2000}));
    // Asking for three frames of a two-frame movie loops back to the first frame, hence red. The
    // 40x30 size checks that the stage is scaled to the requested size.
    const struct {
        QStringList args;
        QSize size;
        QRgb colour;
    } cases[] = {
        {{"--frames", "1"}, {200, 100}, qRgb(255, 0, 0)},
        {{"--frames", "2", "--quality", "low"}, {200, 100}, qRgb(0, 0, 255)},
        {{"--frames", "3", "--size", "40x30"}, {40, 30}, qRgb(255, 0, 0)}, // looped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QString out = tree.path("out.png");
        QFile::remove(out);
        const ToolRun run = runTool(QStringList{"render", movie} + c.args + QStringList{"--out", out},
                                    10000);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_EQ(run.err, QByteArray());
        const QImage picture(out);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_TRUE(picture.hasAlphaChannel());
        EXPECT_EQ(picture.pixel(picture.width() / 2, picture.height() / 2), c.colour | 0xff000000u);
    }
}

// render --audio writes the sound of the frames as a 44.1 kHz stereo WAV:
// an event sound started in frame 2 of a 10 fps movie, 1000 samples long.
TEST(ToolRender, WritesTheSoundOfTheFramesAsWav) {
    using namespace kavimo::swf;
    TempTree tree;
    QByteArray samples;
    for (int i = 0; i < 1000; ++i)
        samples.append(char(0xE8)).append(char(0x03)); // 1000, little-endian
    const QByteArray showFrame = writer::tag(1, {});
    // Tag 14 defines the sound and tag 15 starts it. Frame 1 is empty, frame 2 starts the sound
    // and frame 3 is empty.
    const QByteArray tags =
        writer::tag(14, writer::defineSound(1, SoundFormat{SoundPcmLittle, 3, true, false}, 1000,
                                            samples)) +
        showFrame + writer::tag(15, writer::startSound(1, SoundInfo{})) + showFrame + showFrame;
    // The frame rate is fixed point with 8 fractional bits, so 10 × 256 means 10 fps. Each frame
    // is then 44100 / 10 = 4410 stereo samples.
    const QString movie = tree.write("s.swf", writer::movie(tags, 3, 8, Compression::None,
                                                            Rect{0, 2000, 0, 2000}, 10 * 256));
    const QString wav = tree.path("s.wav");
    const ToolRun run = runTool({"render", movie, "--frames", "3", "--audio", wav}, 10000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    auto u16 = [&bytes](int at) { return int(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8); };
    auto u32 = [&](int at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
    // The file is a 44-byte header plus 3 frames × 4410 samples × 4 bytes (two 16-bit sides),
    // which gives 52920 data bytes.
    ASSERT_EQ(bytes.size(), 44 + 3 * 4410 * 4);
    EXPECT_TRUE(bytes.startsWith("RIFF"));
    EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1);      // integer PCM
    EXPECT_EQ(u16(22), 2);      // stereo
    EXPECT_EQ(u32(24), 44100u); // rate
    EXPECT_EQ(u16(34), 16);     // bits
    EXPECT_EQ(u32(40), 3u * 4410 * 4);
    // Each stereo frame takes 4 bytes after the header: left at offset 0 and right at offset 2.
    auto sample = [&](int frame, int side) { return std::int16_t(u16(44 + frame * 4 + side * 2)); };
    // Sample 4409 ends frame 1 and 4410 starts frame 2, where the sound begins. Its 1000 samples
    // end at 5409, so 5410 is silent again.
    EXPECT_EQ(sample(4409, 0), 0) << "frame 1 is silent";
    EXPECT_EQ(sample(4410, 0), 1000);
    EXPECT_EQ(sample(5409, 1), 1000);
    EXPECT_EQ(sample(5410, 0), 0) << "the sound has ended";
}

TEST(ToolErrors, AFileWithoutAVersionBlockReadsAsZero) {
    TempTree tree;
    const ToolRun run = runTool({"version", tree.write("plain.bin", "no block here")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "0.0.0.0\n");
    EXPECT_EQ(run.err, QByteArray());
}

} // namespace
