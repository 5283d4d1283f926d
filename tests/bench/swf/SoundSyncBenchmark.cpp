// A stream-sound movie played the way the client would play it: the audio
// output takes the mixed sound in chunks, and the pictures catch up with the
// frame the stream's clock says is due, skipping frames when drawing is
// late. Prints how far the pictures were from the sound over a minute, how
// far the decoded sound is from the blocks' declared lengths, and the CPU
// time of mixing against decoding the same stream alone (the reference,
// measured in the same run).
//
//   bench_swf_sound_sync [SECONDS]
#include "swfrender/SwfPlayer.h"
#include "swfsound/SoundMixer.h"

#include "SoundFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace kavimo::swf;
using namespace kavimo::swf::test;
namespace w = kavimo::swf::writer;

namespace {

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int rate = 22050, fps = 24;
    // A tune that changes note every half second, as a song would.
    std::vector<std::int16_t> song;
    for (int i = 0; i < 2 * seconds; ++i) {
        const auto note = sine(220.0 * (1 + i % 5), rate, rate / 2);
        song.insert(song.end(), note.begin(), note.end());
    }
    const std::vector<QByteArray> mp3 = encode("libmp3lame", song, rate, 48000);
    if (mp3.empty()) {
        std::printf("no MP3 encoder in this FFmpeg\n");
        return 0;
    }
    // Each frame's block holds the MP3 frames (576 samples each) that
    // bring the stream up to that frame's end, as authoring tools lay it.
    SoundStreamHeadTag head;
    head.stream = {SoundMp3, 2, true, false};
    head.samplesPerBlock = rate / fps;
    QByteArray tags = w::tag(TagSoundStreamHead2, w::soundStreamHead(head));
    std::size_t next = 0;
    int frames = 0;
    while (next < mp3.size()) {
        ++frames;
        const double end = double(frames) * rate / fps;
        QByteArray data;
        std::uint16_t samples = 0;
        while (next < mp3.size() && double(next) * 576 < end) {
            data += mp3[next++];
            samples += 576;
        }
        if (samples > 0)
            tags += w::tag(TagSoundStreamBlock, w::soundStreamBlock(data, samples));
        tags += showFrame();
    }
    const auto movie = readSwfMovie(w::movie(tags, std::uint16_t(frames), 10, Compression::None,
                                             {0, 2000, 0, 2000}, std::uint16_t(fps * 256)));
    SwfPlayer player(movie, true);
    const SoundClock& clock = player.sound().clock();

    // The output takes 1024 frames at a time; the pictures are drawn after
    // every third chunk only (a slow machine), catching up by ticking.
    constexpr int kChunk = 1024;
    Pcm chunk(2 * kChunk);
    double lagBefore = 0, drift = 0;
    bool inStep = true;
    int skipped = 0, shown = 1;
    const double span = double(MixRate) / fps;
    const double mixStart = cpuMs();
    for (int n = 0; player.sound().streamTime() < clock.frameStart(frames + 1); ++n) {
        player.mixAudio(chunk.data(), kChunk);
        if (n % 3 != 2)
            continue;
        const std::uint64_t t = player.sound().streamTime();
        const double before =
            (double(t) - double(clock.frameStart(player.root().currentFrame()))) / span;
        lagBefore = std::max(lagBefore, before);
        const int due = player.sound().dueFrame();
        if (due < player.root().currentFrame())
            break; // the stream came to its end
        while (player.root().currentFrame() < due) {
            player.tick();
            ++skipped;
        }
        --skipped; // the frame drawn was not skipped
        ++shown;
        // The frame drawn is the one whose sound plays now; how far its
        // place in the sound is from where the frame rate alone puts it.
        const int cur = player.root().currentFrame();
        inStep = inStep && clock.frameStart(cur) <= t && t < clock.frameStart(cur + 1);
        drift = std::max(drift, std::abs(double(clock.frameStart(cur)) - (cur - 1) * span) / span);
    }
    const double mixMs = cpuMs() - mixStart;

    // The reference: the same blocks decoded alone, and how long their
    // sound is against the clock.
    const double decodeStart = cpuMs();
    SoundDecoder decoder(head.stream);
    std::uint64_t decoded = 0;
    for (const SoundClock::Block& b : clock.blocks()) {
        Pcm pcm;
        decoder.decode(b.data, pcm);
        decoded += pcm.size() / 2;
    }
    const double decodeMs = cpuMs() - decodeStart;

    std::printf("stream of %d s, %d frames at %d fps, %zu blocks\n", seconds, frames, fps,
                clock.blocks().size());
    std::printf("frames drawn %d, skipped %d\n", shown, skipped);
    std::printf("pictures behind the sound before catching up: at most %.2f frames\n", lagBefore);
    std::printf("after catching up, the frame drawn was the one whose sound played: %s\n",
                inStep ? "always" : "NOT always");
    std::printf("drift of the frames drawn from the frame rate's timing: at most %.2f frames "
                "(within one: %s)\n",
                drift, drift < 1 ? "yes" : "NO");
    std::printf("decoded sound against the blocks' declared length: %+.1f ms\n",
                (double(decoded) - double(clock.frameStart(frames + 1))) * 1000 / MixRate);
    std::printf("CPU: mixing %.1f ms, decoding alone %.1f ms (ratio %.2f), %.3f%% of play time\n",
                mixMs, decodeMs, decodeMs > 0 ? mixMs / decodeMs : 0.0, mixMs / (seconds * 10.0));
    return 0;
}
