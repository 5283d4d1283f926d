// kavimo-swf-demo OUT.swf [--title TEXT] [--card PIECES] [--palette N] [--tune N]:
//   writes a demo animation; the options make each programme's own.
// kavimo-swf-demo --song N SECONDS OUT.wav: writes song N as mono 16-bit
//   WAV, for the demo's audio and video programmes.
#include "DemoAnimation.h"
#include "DemoSong.h"

#include <QFile>
#include <QString>
#include <QtEndian>
#include <cstdio>
#include <cstdlib>

namespace {

// Prints both command forms and returns 2, which main passes back as the exit status for any
// malformed command line.
int usage() {
    std::fprintf(stderr, "usage: kavimo-swf-demo OUT.swf [--title TEXT] [--card PIECES] "
                         "[--palette N] [--tune N]\n"
                         "       kavimo-swf-demo --song N SECONDS OUT.wav\n");
    return 2;
}

// Accepts only a whole decimal string from 0 to 1000. strtol must consume at least one character
// and stop at the terminator, so "12x", "" and "-1" fail and out is left untouched. For example,
// "7" gives 7 and "1001" fails.
bool number(const char* text, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < 0 || v > 1000)
        return false;
    out = int(v);
    return true;
}

// Reports a failure when the file cannot be opened, when fewer bytes are written than data holds,
// or when flushing fails. It returns 1 on failure and 0 on success, so main can return the result
// directly.
int write(const char* path, const QByteArray& data) {
    QFile out(QString::fromLocal8Bit(path));
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.flush()) {
        std::fprintf(stderr, "kavimo-swf-demo: cannot write %s: %s\n", path,
                     qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}

// Builds a 44-byte RIFF/WAVE header for mono 16-bit PCM, followed by the samples, with every field
// little-endian.
QByteArray wav(const std::vector<std::int16_t>& samples, int rate) {
    auto u32 = [](QByteArray& b, std::uint32_t v) {
        v = qToLittleEndian(v);
        b.append(reinterpret_cast<const char*>(&v), 4);
    };
    auto u16 = [](QByteArray& b, std::uint16_t v) {
        v = qToLittleEndian(v);
        b.append(reinterpret_cast<const char*>(&v), 2);
    };
    const auto bytes = std::uint32_t(samples.size() * 2);
    QByteArray out("RIFF");
    // The RIFF size counts everything after this field: the 36 header bytes that follow plus the
    // data bytes. For example, 22050 samples give 44100 data bytes and 44136 here.
    u32(out, 36 + bytes);
    out += "WAVEfmt ";
    u32(out, 16);
    u16(out, 1); // PCM
    u16(out, 1); // mono
    u32(out, std::uint32_t(rate));
    // The byte rate is rate times the two bytes of a mono 16-bit frame. Block align 2 and 16 bits
    // per sample follow.
    u32(out, std::uint32_t(rate * 2));
    u16(out, 2);
    u16(out, 16);
    out += "data";
    u32(out, bytes);
    for (const std::int16_t s : samples)
        u16(out, std::uint16_t(s));
    return out;
}

} // namespace

int main(int argc, char** argv) {
    namespace demo = kavimo::swf::demo;
    // The song form needs exactly four arguments. A length of zero seconds is rejected, so the WAV
    // always has some length.
    if (argc == 5 && QByteArray(argv[1]) == "--song") {
        int tune = 0, seconds = 0;
        if (!number(argv[2], tune) || !number(argv[3], seconds) || seconds == 0)
            return usage();
        constexpr int kRate = 22050;
        return write(argv[4], wav(demo::songSamples(kRate, seconds, tune), kRate));
    }
    // In the animation form, argv[1] is the output path and must not start with '-'. The rest must
    // come in option/value pairs, so argc must be even.
    if (argc < 2 || argc % 2 != 0 || argv[1][0] == '-')
        return usage();
    demo::AnimationLook look;
    for (int i = 2; i + 1 < argc; i += 2) {
        const QByteArray option(argv[i]);
        const char* value = argv[i + 1];
        if (option == "--title")
            look.title = QString::fromUtf8(value);
        else if (option == "--card")
            look.card = QString::fromUtf8(value);
        else if (option == "--palette" ? !number(value, look.palette)
                 : option == "--tune"  ? !number(value, look.tune)
                                       : true)
            return usage();
    }
    return write(argv[1], demo::demoAnimation(look));
}
