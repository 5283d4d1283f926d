#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // Progress is recorded on disk every this many bytes or this often, so a
    // killed client loses at most about that much download. The record
    // writer takes the newest state whenever it is free, so a fast download
    // never queues records; and a stream is recorded at most this often, so
    // that flushing the disk does not slow a fast download down.
    std::uint64_t checkpointBytes = 1ULL << 20;
    std::chrono::milliseconds checkpointInterval = 1s;
    std::chrono::milliseconds checkpointSpacing = 250ms;
    long receiveBufferBytes = 512L << 10;
    // Stored bytes asked for again on each side of a piece and compared, so
    // that a content changed on a server without validators is noticed
    // before its bytes are kept beside the old ones.
    std::uint64_t overlapBytes = 16ULL << 10;
    // A complete stream from the store whose server gives a validator is
    // confirmed once per run before it is played; a player waits this long
    // for the answer, then gets the stored bytes.
    std::chrono::milliseconds revalidationWait = 2s;

    // Sharing programmes with other clients: a programme whose torrent
    // metadata lies beside it on the content server is fetched from peers
    // and from the content address as web seed at once, and what is in the
    // store is offered to others while the engine runs.
    struct Sharing {
        bool enabled = true;
        std::uint16_t listenPort = 0;               // 0: any free port
        std::uint32_t uploadBytesPerSecond = 256U << 10; // 0: no cap
        int connections = 50;
        // Stored complete streams offered to others, the most recently used.
        int storedSeeds = 8;
        // The metadata request beside the content address.
        std::chrono::milliseconds metadataConnectTimeout = 3s;
        std::chrono::milliseconds metadataTimeout = 5s;
        std::uint64_t metadataMaxBytes = 4ULL << 20;
        // Peers only: no web seed and no plain HTTP; a stream that gets no
        // byte from peers this long fails.
        bool peersOnly = false;
        std::chrono::milliseconds peersOnlyStall = 30s;
        // Peers ("address:port") every stream connects to, beside those the
        // tracker and local discovery find (tests; a LAN without discovery).
        std::vector<std::string> peers;
        // Bytes ahead of a waiting reader that get piece deadlines.
        std::uint64_t deadlineWindowBytes = 256ULL << 10;
    } sharing;

    // An XDG base folder: the variable's value when it is an absolute path,
    // otherwise HOME (or the user's home) plus fallback; empty without a home.
    static std::filesystem::path userFolder(const char* variable, const char* fallback);
    // The engine's own settings file: $XDG_CONFIG_HOME/kavimo/kavimoreta.ini
    // (~/.config when XDG_CONFIG_HOME is unset, empty or relative).
    static std::filesystem::path defaultSettingsFile();
    // The defaults with what the file sets; a missing or unreadable file, or
    // a value out of range, leaves the default. Warnings (one line each, no
    // newline) go to warnings when given.
    static EngineSettings load(const std::filesystem::path& file, std::string* warnings = nullptr);
    // Applies "key=value" lines of the [sharing] section of text.
    void applySettingsText(std::string_view text, std::string* warnings = nullptr);
};

} // namespace kavimo::engine
