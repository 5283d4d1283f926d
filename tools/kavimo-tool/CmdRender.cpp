// render: a movie's stage after a number of frames, as a PNG, and the sound
// of those frames, as a WAV.
#include "ToolCommand.h"
#include "swfrender/SwfPlayer.h"

#include <QFileInfo>

#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>
#include <cstdio>

namespace {

// Runtime failures print one prefixed line and give exit code 1. usageError below gives 2 for
// malformed arguments.
int fail(const QString& message) {
    std::fprintf(stderr, "kavimo-tool render: %s\n", qUtf8Printable(message));
    return 1;
}

int usageError() {
    std::fprintf(stderr, "usage: kavimo-tool render FILE --frames N [--quality low|high] "
                         "[--size WxH] [--out FILE.png] [--audio FILE.wav]\n");
    return 2;
}

// A canonical WAV file of stereo 16-bit samples at the mixing rate.
bool writeWav(const QString& path, const std::vector<std::int16_t>& samples) {
    constexpr std::uint32_t rate = kavimo::swf::MixRate, channels = 2, bytesPerSample = 2;
    // The samples are interleaved left and right values, so 1000 elements make 2000 data bytes.
    const std::uint64_t dataSize = samples.size() * bytesPerSample;
    // The RIFF size field stores 36 + dataSize in 32 bits. This limit keeps that sum from
    // wrapping.
    if (dataSize > 0xFFFFFFFFull - 36)
        return false; // more than a WAV file can say
    QByteArray out;
    out.reserve(qsizetype(44 + dataSize));
    auto u32 = [&out](std::uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&out](std::uint16_t v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    // The RIFF size counts everything after its own 8 bytes: 4 for WAVE, 24 for the fmt chunk, 8
    // for the data header, then the data. For 2000 data bytes that is 2036.
    u32(std::uint32_t(36 + dataSize));
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // integer PCM
    u16(channels);
    u32(rate);
    // One stereo frame is 4 bytes, which gives the block align below and the byte rate of rate ×
    // 4.
    u32(rate * channels * bytesPerSample);
    u16(channels * bytesPerSample);
    u16(16);
    out.append("data");
    u32(std::uint32_t(dataSize));
    // Casting to uint16 keeps the two's-complement bits, so -1 is written as FF FF.
    for (std::int16_t s : samples)
        u16(std::uint16_t(s));
    // QSaveFile replaces the path only on commit, so a failed write leaves any earlier file
    // intact.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size() && file.commit();
}

int render(const QStringList& args) {
    QString input, output, audio;
    int frames = -1;
    auto quality = kavimo::swf::RenderQuality::High;
    QSize size;
    // An option without a following value falls to the final else and gives a usage error. The
    // first bare argument is the input, and a second one is a usage error. A repeated option keeps
    // its last value.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--frames" && hasValue) {
            bool ok = false;
            // toInt clears ok on text such as "3.5" or "ten".
            frames = args[++i].toInt(&ok);
            if (!ok || frames < 1)
                return fail("--frames needs a whole number of at least 1");
        } else if (a == "--quality" && hasValue) {
            const QString q = args[++i];
            if (q == "low")
                quality = kavimo::swf::RenderQuality::Low;
            else if (q != "high")
                return fail("--quality is low or high");
        } else if (a == "--size" && hasValue) {
            // At most five digits each, so toInt cannot overflow. For example, "640x480" gives
            // QSize(640, 480), while "0x480" and "9000x10" are refused.
            static const QRegularExpression form("^(\\d{1,5})x(\\d{1,5})$");
            const auto m = form.match(args[++i]);
            if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(2).toInt() < 1 ||
                m.captured(1).toInt() > 8192 || m.captured(2).toInt() > 8192)
                return fail("--size is WxH, each from 1 to 8192");
            size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        } else if (a == "--out" && hasValue) {
            output = args[++i];
        } else if (a == "--audio" && hasValue) {
            audio = args[++i];
        } else if (!a.startsWith("--") && input.isEmpty()) {
            input = a;
        } else {
            return usageError();
        }
    }
    // The command needs an input, a frame count, and at least one of the PNG and WAV outputs.
    if (input.isEmpty() || (output.isEmpty() && audio.isEmpty()) || frames < 1)
        return usageError();
    if (!kavimo::tool::regularFileOrReport("render", input))
        return 1;
    QString error;
    auto movie = kavimo::swf::loadSwfFile(input, error);
    if (!movie)
        return fail(input + ": " + error);
    kavimo::swf::SwfPlayer player(movie, !audio.isEmpty());
    player.setFolder(QFileInfo(input).absolutePath());
    // The sound of each frame is mixed while it is on show, before the
    // tick that leaves it.
    std::vector<std::int16_t> sound;
    // This cap is 20 minutes of stereo values at MixRate. It is checked after each frame's mix, so
    // the loop stops as soon as the sound passes it.
    constexpr std::size_t kLongestSound = std::size_t(20) * 60 * kavimo::swf::MixRate * 2;
    // The sound of frame f is mixed before the tick, and there is no tick after the last frame.
    // With --frames 3, three frames are mixed and two ticks run, so the stage drawn is frame 3.
    for (int f = 1; f <= frames; ++f) {
        if (!audio.isEmpty()) {
            player.mixTickAudio(sound);
            if (sound.size() > kLongestSound)
                return fail("the sound of so many frames is longer than 20 minutes");
        }
        if (f < frames)
            player.tick();
    }
    if (!output.isEmpty()) {
        QImage image = player.render(size, quality);
        if (!image.convertToFormat(QImage::Format_RGBA8888).save(output, "PNG"))
            return fail("cannot write " + output);
    }
    // The PNG is written first, so a PNG failure returns before any WAV is written.
    if (!audio.isEmpty() && !writeWav(audio, sound))
        return fail("cannot write " + audio);
    return 0;
}

} // namespace

KAVIMO_TOOL_COMMAND("render", render,
                    "render FILE --frames N [--quality low|high] [--size WxH] [--out FILE.png] "
                    "[--audio FILE.wav]");
