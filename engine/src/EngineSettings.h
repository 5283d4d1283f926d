#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace kavimo::engine {

using namespace std::chrono_literals;

// Knobs of one engine run. The C interface uses the defaults; tests shorten
// the time-outs.
struct EngineSettings {
    std::filesystem::path storeDirectory;          // empty: StreamStore::defaultDirectory()
    std::uint64_t storeLimitBytes = 2ULL << 30;    // complete streams beyond this are evicted
    std::chrono::milliseconds connectTimeout = 10s;
    std::chrono::milliseconds stallTimeout = 20s;   // a transfer that receives nothing this long is dropped
    std::chrono::milliseconds retryBaseDelay = 500ms;
    std::chrono::milliseconds retryMaxDelay = 30s;
    int maxFailures = 8;                            // attempts in a row without a new byte before giving up
    int maxRedirects = 5;
    int maxParallelDownloads = 3;
    std::chrono::milliseconds readerWaitTimeout = 60s; // a player request waits this long without a new byte
    std::chrono::milliseconds idleConnectionTimeout = 5s; // a stream server connection sends a whole request within this
    std::uint64_t jumpDistance = 1ULL << 20;         // a reader further ahead than this moves the download
    std::uint64_t protectedRunBytes = 256ULL << 10;  // a transfer started for a reader is not moved before this
    std::uint64_t checkpointBytes = 64ULL << 20;     // progress is recorded on disk every this many bytes ...
    std::chrono::milliseconds checkpointInterval = 5s; // ... or this often
    long receiveBufferBytes = 512L << 10;
};

} // namespace kavimo::engine
