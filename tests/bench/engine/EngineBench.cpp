// bench_engine [MEGABYTES]: figures of the delivery engine against a loopback
// content server, each with its reference measured in the same run.
//   1. throughput of a whole download through the engine vs `curl -o /dev/null`
//   2. SetProgramInfo latency while the server does not answer
//   3. time from the server sending a stream's first byte to a player reading
//      it at the play address
#include "ContentServer.h"
#include "Engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono;
using kavimo::engine::Engine;
using kavimo::engine::EngineSettings;
using kavimo::test::ContentServer;
using kavimo::test::Resource;

namespace {

// Each instance makes its own unique temporary directory and deletes it, with everything in it,
// when it goes out of scope.
struct Store {
    std::filesystem::path path;
    Store()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavimo-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the buffer is passed by pointer and
        // only read into path afterwards.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~Store() { std::filesystem::remove_all(path); }
};

double seconds(steady_clock::duration d)
{
    return duration<double>(d).count();
}

double milliseconds(steady_clock::duration d)
{
    return duration<double, std::milli>(d).count();
}

// The fixed seed gives the same bytes for the same size on every call.
std::shared_ptr<const std::string> randomBody(std::size_t size)
{
    std::mt19937_64 random(42);
    std::string body(size, '\0');
    // Only whole 8-byte words are filled, so the last size % 8 bytes stay zero.
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(body.data() + i, &word, 8);
    }
    return std::make_shared<const std::string>(std::move(body));
}

// Downloads through a fresh engine; answers the time to completion.
steady_clock::duration engineDownload(const std::string& url)
{
    // A fresh store for each call means the engine cannot serve anything kept from an earlier
    // round.
    Store store;
    std::mutex mutex;
    std::condition_variable done;
    bool complete = false;
    kavimo::engine::EngineCallbacks callbacks;
    // Notifying under the mutex means the waiting thread cannot miss completion between checking
    // the flag and going to sleep.
    callbacks.downloadComplete = [&](std::int32_t, std::int32_t) {
        std::lock_guard lock(mutex);
        complete = true;
        done.notify_all();
    };
    EngineSettings settings;
    settings.sharing.enabled = false; // the plain HTTP download
    settings.storeDirectory = store.path;
    // 8ULL << 30 is 8 GiB, far above the default 200 MB body.
    settings.storeLimitBytes = 8ULL << 30;
    Engine engine(settings, callbacks);
    if (!engine.start())
        std::abort();
    // setProgramInfo writes a play address into this buffer; here only the time to completion is
    // used.
    char buffer[1024] = {};
    // The clock starts before setProgramInfo, so the figure covers the whole request as well as
    // the download.
    const auto started = steady_clock::now();
    engine.setProgramInfo(url, buffer, sizeof buffer);
    std::unique_lock lock(mutex);
    // The predicate also covers completion arriving before the wait starts, and spurious wakeups.
    done.wait(lock, [&] { return complete; });
    return steady_clock::now() - started;
}

steady_clock::duration curlToolDownload(const std::string& url, const std::string& output = "/dev/null")
{
    // Both paths sit inside single quotes, so neither may contain a single quote.
    const std::string command = "curl -s -o '" + output + "' '" + url + "'";
    const auto started = steady_clock::now();
    // A failing curl is only reported, and its time is still returned and counted.
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "curl failed\n");
    return steady_clock::now() - started;
}

void throughput(std::size_t megabytes)
{
    ContentServer server;
    Resource resource;
    // megabytes << 20 bytes; the default of 200 gives 209,715,200 bytes.
    resource.body = randomBody(megabytes << 20);
    resource.etag = "\"bench\"";
    server.put("/big.flv", resource);
    const std::string url = server.url("/big.flv");
    // The result is thrown away, so the first timed round does not pay for a cold start.
    curlToolDownload(url); // warm-up
    // The engine keeps every byte on disk; "curl -o FILE" does the same
    // work and is printed beside the target's reference.
    Store scratch;
    const std::string file = (scratch.path / "copy").string();
    double bestEngine = 1e9;
    double bestCurl = 1e9;
    double bestCurlFile = 1e9;
    // Each round runs curl to /dev/null, then curl to a file, then the engine, and the best time
    // of each over three rounds is kept.
    for (int round = 0; round < 3; ++round) {
        const double curlTime = seconds(curlToolDownload(url));
        const double curlFileTime = seconds(curlToolDownload(url, file));
        // The copy is removed so the next round writes a new file rather than overwriting one that
        // already exists.
        std::filesystem::remove(file);
        const double engineTime = seconds(engineDownload(url));
        bestCurl = std::min(bestCurl, curlTime);
        bestCurlFile = std::min(bestCurlFile, curlFileTime);
        bestEngine = std::min(bestEngine, engineTime);
        std::printf("  round %d: engine %.3f s, curl -o /dev/null %.3f s, curl -o FILE %.3f s\n", round + 1, engineTime,
                    curlTime, curlFileTime);
    }
    // MB/s is megabytes divided by the best seconds. With 200 MB, an engine time of 2.0 s and a
    // curl time of 1.8 s, this prints 100 and 111 MB/s and a ratio of 0.90.
    std::printf("throughput, %zu MB, best of 3: engine %.0f MB/s, curl -o /dev/null %.0f MB/s, ratio %.2f (target >= 0.9); "
                "curl -o FILE %.0f MB/s, ratio %.2f\n",
                megabytes, megabytes / bestEngine, megabytes / bestCurl, bestCurl / bestEngine, megabytes / bestCurlFile,
                bestCurlFile / bestEngine);
}

void setProgramInfoLatency()
{
    ContentServer server;
    Resource stalled;
    stalled.body = randomBody(1 << 20);
    // With the stall before the headers and a huge count, the server never answers during the run,
    // so setProgramInfo's time cannot include any data arriving.
    stalled.stallCount = 1 << 30;
    stalled.stallBeforeHeaders = true;
    Store store;
    EngineSettings settings;
    settings.sharing.enabled = false; // the plain HTTP download
    settings.storeDirectory = store.path;
    Engine engine(settings, {});
    if (!engine.start())
        std::abort();
    std::vector<double> times;
    char buffer[1024];
    for (int i = 0; i < 200; ++i) {
        // Paths run /1/0.flv to /1/127.flv, then /2/128.flv onward; each URL is new, so the first
        // call of each pair meets an unknown stream.
        const std::string path = "/" + std::to_string(i / 128 + 1) + "/" + std::to_string(i) + ".flv";
        server.put(path, stalled);
        const std::string url = server.url(path);
        // The buffer is cleared before each first call, so no address left from the previous URL
        // remains in it.
        std::memset(buffer, 0, sizeof buffer);
        const auto started = steady_clock::now();
        engine.setProgramInfo(url, buffer, sizeof buffer);
        times.push_back(milliseconds(steady_clock::now() - started));
        // Asked again: the known-stream path.
        const auto again = steady_clock::now();
        engine.setProgramInfo(url, buffer, sizeof buffer);
        times.push_back(milliseconds(steady_clock::now() - again));
    }
    // There are 400 samples, so after sorting the median is at index 200 and p99 at index 396.
    std::sort(times.begin(), times.end());
    std::printf("SetProgramInfo with the server stalled, %zu calls: median %.3f ms, p99 %.3f ms, max %.3f ms "
                "(target < 5 ms; ratio of max to target %.2f)\n",
                times.size(), times[times.size() / 2], times[times.size() * 99 / 100], times.back(), times.back() / 5.0);
    engine.stop();
    server.stop();
}

struct FirstByte {
    steady_clock::time_point at{};
};

// libcurl's write callback. It records the time of the first call only, and by returning 0, less
// than size × count, it makes curl abort the transfer after the first chunk.
std::size_t firstByteWrite(char*, std::size_t size, std::size_t count, void* context)
{
    auto* first = static_cast<FirstByte*>(context);
    // A default-constructed time_point means no data has arrived yet.
    if (first->at == steady_clock::time_point{})
        first->at = steady_clock::now();
    (void)size;
    (void)count;
    // The zero return is what makes libcurl end the transfer with a write error.
    return 0; // one byte is enough: stop
}

void firstByteLatency()
{
    ContentServer server;
    Store store;
    EngineSettings settings;
    settings.sharing.enabled = false; // the plain HTTP download
    settings.storeDirectory = store.path;
    Engine engine(settings, {});
    if (!engine.start())
        std::abort();
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        Resource resource;
        resource.body = randomBody(256 << 10);
        // With one stall right after the headers, the body's first byte leaves the server 300 ms
        // after the headers, well after setProgramInfo has returned.
        resource.stallCount = 1; // headers first, the body 300 ms later
        resource.stallAfter = 0;
        resource.stallFor = 300ms;
        const std::string path = "/first/" + std::to_string(i) + ".flv";
        server.put(path, resource);
        char buffer[1024] = {};
        // The address written into buffer is the URL that curl then fetches as the player.
        engine.setProgramInfo(server.url(path), buffer, sizeof buffer);
        FirstByte first;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, buffer);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &firstByteWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &first);
        // The result is ignored because the callback's zero return always ends the transfer with a
        // write error.
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        steady_clock::time_point sent{};
        // If the path was requested more than once, the last matching request's send time is used.
        for (const auto& request : server.requests()) {
            if (request.path == path)
                sent = request.firstBodyByteAt;
        }
        // A round missing either timestamp is dropped, so fewer than 20 samples may remain.
        if (first.at != steady_clock::time_point{} && sent != steady_clock::time_point{})
            times.push_back(milliseconds(first.at - sent));
    }
    // Setting the variable prints the samples in run order, before they are sorted.
    if (std::getenv("BENCH_VERBOSE")) {
        for (double t : times)
            std::printf(" %.2f", t);
        std::printf("\n");
    }
    std::sort(times.begin(), times.end());
    if (times.empty()) {
        std::printf("first byte: no measurement\n");
        return;
    }
    std::printf("first byte at the play address after the server sent it, %zu streams: median %.3f ms, max %.3f ms "
                "(target < 50 ms; ratio of max to target %.2f)\n",
                times.size(), times[times.size() / 2], times.back(), times.back() / 50.0);
}

} // namespace

int main(int argc, char** argv)
{
    // The argument is read as decimal, and text that is not a number gives 0.
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    // The global init comes before any curl_easy_init in firstByteLatency.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    throughput(megabytes);
    setProgramInfoLatency();
    firstByteLatency();
    return 0;
}
