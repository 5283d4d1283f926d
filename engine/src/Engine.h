#pragma once

#include "DownloadLoop.h"
#include "EngineSettings.h"
#include "StoreWriter.h"
#include "Stream.h"
#include "StreamServer.h"
#include "StreamStore.h"
#include "Swarm.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kavimo::engine {

// The C interface's callbacks 1 to 4, named by what they carry. The first
// three are taken for the client's sake and never called.
struct EngineCallbacks {
    std::function<void(std::int32_t, std::int32_t, std::int32_t, std::int32_t)> unusedFourInts1;
    std::function<void(std::int32_t, std::int32_t, std::int32_t, std::int32_t)> unusedFourInts2;
    std::function<void(std::int32_t, std::int32_t)> unusedTwoInts;
    // (stream, 100), once per stream and run, when the stream is complete.
    std::function<void(std::int32_t stream, std::int32_t percent)> downloadComplete;
};

// One run of the delivery engine: the stream table, the store, the download
// loop, the record writer and the stream server. Built by the C interface,
// and directly by tests with short time-outs.
class Engine {
public:
    Engine(EngineSettings settings, EngineCallbacks callbacks);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool start();
    // Stops every thread, closes every socket and file; no callback after it.
    void stop();

    // Registers the address and writes the play address into buffer
    // (size bytes). Never touches the network.
    bool setProgramInfo(std::string_view address, char* buffer, std::size_t size);
    struct Progress {
        std::int32_t percent = 0;
        std::uint64_t downloaded = 0;
        std::optional<std::uint64_t> length;
    };
    // Nothing for an unknown stream or one that failed for good.
    std::optional<Progress> progress(std::int32_t stream) const;

    std::uint16_t port() const;
    const std::string& token() const { return m_token; }
    const StreamStore& store() const { return *m_store; }
    std::shared_ptr<Stream> streamByNumber(std::int32_t number) const;
    // Waits until the records queued so far are on disk (tests).
    void flushStore();

    // Where this run's bytes came from and went (tools and tests).
    struct Traffic {
        Swarm::Stats swarm;
        std::uint64_t httpBytes = 0;
        bool sharing = false; // a swarm session runs
        std::optional<std::uint16_t> listenPort;
    };
    Traffic traffic() const;

    // The extension of a play address: the content address's own when it has
    // three letters or digits after its last dot, otherwise ".dat".
    static std::string extensionFor(std::string_view address);
    static bool isAcceptableAddress(std::string_view address);

private:
    std::vector<std::shared_ptr<Stream>> streams() const;
    std::set<std::string> keysInUse() const;
    void completed(const std::shared_ptr<Stream>& stream);
    void wakeDownloads();

    EngineSettings m_settings;
    EngineCallbacks m_callbacks;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_running{false};
    std::string m_token;
    std::unique_ptr<StreamStore> m_store;

    mutable std::mutex m_tableMutex;
    std::map<std::string, std::shared_ptr<Stream>, std::less<>> m_byAddress;
    std::map<std::int32_t, std::shared_ptr<Stream>> m_byNumber;
    std::int32_t m_nextNumber = 1;
    std::uint64_t m_requestSerial = 0;

    std::unique_ptr<StoreWriter> m_writer;
    std::unique_ptr<DownloadLoop> m_loop;
    std::unique_ptr<StreamServer> m_server;
    std::unique_ptr<Swarm> m_swarm;
    // Stored streams offered to others since the start whose metadata is
    // asked for again once a player wants them.
    std::set<std::string> m_unconfirmedSeeds;
    std::optional<Traffic> m_finalTraffic; // the last run's, once stopped
};

} // namespace kavimo::engine
