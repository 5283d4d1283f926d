#pragma once

#include "CurlGlobal.h"
#include "EngineSettings.h"
#include "Stream.h"
#include "StreamStore.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace libtorrent {
class session;
template <std::ptrdiff_t N>
struct digest32;
}

namespace kavimo::engine {

// The engine's side of sharing programmes with other clients, on
// libtorrent. For each stream it is given, it first asks the content server
// for the stream's torrent metadata (the content address plus ".torrent");
// with usable metadata it joins the swarm, with the content address as web
// seed, and its storage writes into the stream's own file in the store;
// without, the stream goes to the plain HTTP download loop. Pieces reach the
// stream only after their hash check, so a peer's bad piece is never served.
// One thread drives the metadata requests and the session's alerts.
class Swarm {
public:
    struct Events {
        // The stream's record may be written (its bytes are on disk).
        std::function<void(const std::shared_ptr<Stream>&)> checkpoint;
        // Once per stream and run, when it is complete.
        std::function<void(const std::shared_ptr<Stream>&)> completed;
        // A stream went to the plain HTTP download loop.
        std::function<void()> toHttp;
    };
    struct Stats {
        std::uint64_t peerBytes = 0;    // blocks received from peers
        std::uint64_t webSeedBytes = 0; // blocks received from web seeds
        std::uint64_t uploadedBytes = 0;
        int bannedPeers = 0;
        int hashFailures = 0;
    };

    Swarm(const EngineSettings& settings, const StreamStore& store, Events events);
    ~Swarm();
    Swarm(const Swarm&) = delete;
    Swarm& operator=(const Swarm&) = delete;

    bool start();
    // Saves every torrent's resume data (bounded wait), leaves the swarm,
    // ends the thread. The streams' last checkpoints go out before it returns.
    void stop();

    // A stream registered this run: its metadata is asked for, and the
    // stream's transport set once it is known. The stream must be Pending.
    void add(const std::shared_ptr<Stream>& stream);
    // A complete stream from the store whose metadata the store kept: it is
    // offered to others without asking the server.
    void seedStored(const std::shared_ptr<Stream>& stream);
    // A stored stream offered since the start is now wanted by a player: its
    // metadata is asked for again, and a stream whose metadata changed or
    // went leaves the swarm for the HTTP loop (which confirms or replaces it).
    void confirm(const std::shared_ptr<Stream>& stream);
    // Readers' demands changed.
    void wake();

    Stats stats() const;
    // The TCP port peers connect to, once listening.
    std::optional<std::uint16_t> listenPort() const;

    // Checks a torrent file as the engine would before joining: one file
    // of at least one byte, within the size limits. Answers the reason when
    // it is refused (tests, fuzzing).
    static std::optional<std::string> refuseMetadata(std::string_view bytes);

private:
    struct Entry;
    using Clock = std::chrono::steady_clock;

    void run();
    void takeIncoming();
    CurlEasy request(const std::string& url, std::pair<std::string, std::uint64_t>& body) const;
    void startFetch(Entry& entry);
    void collectFetches();
    void resolve(Entry& entry, bool fetched, long status, std::string body);
    void join(Entry& entry, std::string metadata, bool stored);
    void toHttp(Entry& entry, const char* why);
    void fail(Entry& entry);
    void handleAlerts();
    void syncPieces(Entry& entry);
    bool fromWebSeed(Entry& entry, const libtorrent::digest32<160>& pid);
    void followDemand(Entry& entry);
    void tick(Clock::time_point now);
    void checkpoint(Entry& entry, bool force);
    void eraseEntry(const std::string& key);
    void fetchUrgent(Entry& entry, int first);
    void pieceFetched(Entry& entry, int piece, bool ok, long status);
    // Leaves the swarm for the plain HTTP download once the torrent is gone.
    void leave(Entry& entry, const char* why);
    void steerWebSeed(Entry& entry, const Stream::State& state, Clock::time_point now, bool peersHaveMore,
                      bool peersHaveWaited, bool complete);
    void reportComplete(Entry& entry);
    Entry* entryFor(const std::string& key);
    void saveResumeAll(std::chrono::milliseconds wait);

    const EngineSettings& m_settings;
    const StreamStore& m_store;
    Events m_events;
    const bool m_log;
    CurlMulti m_multi;
    std::unique_ptr<libtorrent::session> m_session;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    mutable std::mutex m_mutex; // the incoming queue and the published figures
    std::vector<std::pair<std::shared_ptr<Stream>, int>> m_incoming; // stream, kind
    Stats m_stats;
    std::optional<std::uint16_t> m_port;

    // The swarm thread's own.
    std::map<std::string, std::unique_ptr<Entry>> m_entries;
    Clock::time_point m_lastTick{};
    // Blocks received, by source (each block counted once, when it came).
    std::map<std::string, bool> m_sources; // peer id: a web seed's?
    // Requests in flight: (stream key, piece), piece -1 for metadata.
    std::map<void*, std::pair<std::string, int>> m_fetchTags;
    std::uint64_t m_webSeedBlocks = 0;
    std::uint64_t m_peerBlocks = 0;
    std::uint64_t m_uploadDoneRemoved = 0; // of torrents that left
    int m_banned = 0;
    int m_hashFailures = 0;
};

} // namespace kavimo::engine
