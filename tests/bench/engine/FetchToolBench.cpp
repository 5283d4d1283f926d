// bench_fetch_tool [MEGABYTES]: `kavimo-tool fetch` of one programme from a
// loopback content server, against `curl -o FILE` followed by a copy of the
// file, measured in the same run.
#include "ContentServer.h"
#include "delivery/ContentAddress.h"

#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

using namespace std::chrono;
using kavimo::test::ContentServer;
using kavimo::test::Resource;

namespace {

// A unique temporary directory for each instance, removed with everything in it when the instance
// is destroyed.
struct Scratch {
    std::filesystem::path path;
    Scratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavimo-fetch-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~Scratch() { std::filesystem::remove_all(path); }
};

// Wall time of the whole shell command, shell start-up included; a failing command is reported but
// its time is still returned.
double run(const std::string& command)
{
    const auto started = steady_clock::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return duration<double>(steady_clock::now() - started).count();
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    // The fixed seed makes the body the same on every run; only whole 8-byte words are filled, so
    // any tail bytes stay zero.
    std::mt19937_64 random(7);
    std::string body(megabytes << 20, '\0');
    for (std::size_t i = 0; i + 8 <= body.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(body.data() + i, &word, 8);
    }
    ContentServer server;
    Resource resource;
    resource.body = std::make_shared<const std::string>(std::move(body));
    resource.etag = "\"bench\"";
    const QString base = QString::fromStdString(server.url("/"));
    // Builds the URL that the tool requests for programme 4242 with the argument "4", from the
    // same base the tool is given.
    const std::string url = kavimo::contentAddress(base, 4242, "4").toStdString();
    server.put(url.substr(base.size() - 1), resource);

    Scratch scratch;
    const std::string file = (scratch.path / "curl.flv").string();
    const std::string copy = (scratch.path / "copy.flv").string();
    const std::string out = (scratch.path / "tool.flv").string();
    // The warm-up's time is discarded.
    run("curl -s -o '" + file + "' '" + url + "'"); // warm-up
    double bestTool = 1e9;
    double bestReference = 1e9;
    for (int round = 0; round < 3; ++round) {
        // Both reference files are removed first, so curl and cp each write a new file.
        std::filesystem::remove(file);
        std::filesystem::remove(copy);
        const double curlTime = run("curl -s -o '" + file + "' '" + url + "'");
        const double copyTime = run("cp '" + file + "' '" + copy + "'");
        // A fresh store each round: the tool downloads the whole programme.
        const std::string cache = (scratch.path / ("cache" + std::to_string(round))).string();
        std::filesystem::remove(out);
        // XDG_CACHE_HOME points the tool's cache into the round's own directory. KAVIMO_TOOL_PATH
        // is a string literal joined to its neighbours at compile time. The tool's output is
        // discarded.
        const double toolTime = run("XDG_CACHE_HOME='" + cache + "' '" KAVIMO_TOOL_PATH "' fetch '" +
                                    base.toStdString() + "' 4242 4 --out '" + out + "' >/dev/null 2>&1");
        std::ifstream written(out, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        // A mismatch is only reported, and the round's time still counts.
        if (bytes != *resource.body)
            std::fprintf(stderr, "the tool's file differs from the programme\n");
        std::filesystem::remove_all(cache);
        bestTool = std::min(bestTool, toolTime);
        // The reference is the sum of curl and cp from the same round, and the smallest sum is
        // kept.
        bestReference = std::min(bestReference, curlTime + copyTime);
        std::printf("  round %d: kavimo-tool fetch %.3f s, curl -o FILE %.3f s + cp %.3f s\n", round + 1, toolTime,
                    curlTime, copyTime);
    }
    // A ratio below 1 means the tool beat curl plus a copy.
    std::printf("kavimo-tool fetch, %zu MB, best of 3: %.3f s; curl -o FILE and a copy %.3f s; ratio %.2f "
                "(target <= 1.25)\n",
                megabytes, bestTool, bestReference, bestTool / bestReference);
    return 0;
}
