#pragma once

#include "StreamMeta.h"
#include "StreamStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kavimo::engine {

// One content address during a run: its bytes on disk, which of them are
// there, and the readers waiting for more. The download loop writes, the
// stream server's connections read; a mutex guards the state, the file is
// written and read with pwrite/pread outside it.
class Stream {
public:
    // onDemand is called, without a lock held, when a reader starts waiting
    // for bytes that are not there.
    Stream(std::int32_t number, std::string extension, StreamStore::Entry entry,
           const std::atomic<bool>& stopping, std::function<void()> onDemand);

    std::int32_t number() const { return m_number; }
    const std::string& address() const { return m_address; }
    const std::string& extension() const { return m_extension; }
    const std::string& key() const { return m_key; }
    bool persistent() const { return m_persistent; }

    // Where the bytes come from: the swarm decides once per run (it asks the
    // content server for the stream's metadata first), then either the swarm
    // or the plain HTTP download loop brings them.
    enum class Transport { Pending, Http, Swarm };

    struct State {
        Transport transport = Transport::Http;
        std::optional<std::uint64_t> length;
        bool lengthVerified = false;
        std::string validator;
        RangeSet ranges;
        bool complete = false;
        bool failed = false;
        std::uint64_t epoch = 0;            // grows when the bytes are dropped
        std::optional<std::uint64_t> demand; // where the latest reader waited for bytes
        std::uint64_t demandSerial = 0;
        bool revalidating = false; // complete from the store, not yet confirmed by the server
    };
    State state() const;
    StreamMeta meta() const;

    // Download side. write answers how many missing bytes it filled, or
    // nothing when the disk refused them.
    std::optional<std::uint64_t> write(std::uint64_t offset, const char* data, std::size_t size);
    // Records the content's length; false when it differs from the one known.
    bool setLength(std::uint64_t length, bool verified);
    void setValidator(std::string validator);
    // Drops every byte, for a content that changed on the server.
    void reset();

    Transport transport() const;
    void setTransport(Transport transport);
    // Swarm side: bytes of a piece that passed its hash check, written into
    // the file (the swarm's storage writes the same bytes there as well) and
    // then listed; false when the disk refused them.
    bool storeVerified(std::uint64_t offset, const char* data, std::size_t size);
    // Swarm side: the swarm's storage has written these verified bytes.
    void notePresent(std::uint64_t begin, std::uint64_t end);
    // Swarm side: the content's length from its metadata, set before the
    // swarm's storage opens the file (which gets that size). Bytes listed
    // beyond it are dropped.
    void adoptLength(std::uint64_t length);
    // Swarm side: only the bytes in verified stay listed. When a listed byte
    // goes, readers of the old bytes are cut off (as by a reset).
    void keepOnly(const RangeSet& verified);
    // Bytes the plain HTTP download wrote this run.
    std::uint64_t httpBytes() const;
    // True once per stream and run: who reports the stream complete.
    bool claimCompletionReport() { return !m_completionReported.exchange(true); }
    // Whether offset is present, and where that run of present (or missing)
    // bytes ends; a missing run without a present byte after it ends at npos.
    struct Span {
        bool present = false;
        std::uint64_t end = 0;
    };
    Span span(std::uint64_t offset) const;
    // Whether the file holds exactly these bytes at offset.
    bool matches(std::uint64_t offset, const char* data, std::size_t size) const;
    // A complete stream from the store is asked about once per run before
    // it is played: readers wait for the answer until readersWaitUntil.
    void beginRevalidation(std::chrono::steady_clock::time_point readersWaitUntil);
    // The server confirmed it, changed it (reset), or could not be asked.
    void endRevalidation();
    bool revalidating() const;
    // Marks the stream complete when its verified length is all there and the
    // file holds exactly that many bytes.
    bool tryComplete();
    void setFailed(bool failed);
    bool failed() const;
    bool complete() const;

    // Reader side.
    enum class Wait { Ready, Failed, Stopped, TimedOut, Changed, Gone };

    // A reader (one response) registers first and gets its number; where it
    // waited last counts as demand until it waits elsewhere or goes.
    std::uint64_t addReader();
    void removeReader(std::uint64_t reader);
    int readers() const;
    // Some reader waits for bytes that are not there, or reads on from
    // where it waited.
    bool hasDemand() const;
    // Grows whenever a reader's demand changes (cheaper than state()).
    std::uint64_t demandSerial() const;
    // Waits until the length is known (and a stream being revalidated is
    // confirmed, or its readers' wait for that is over); meanwhile the
    // reader demands the stream's start.
    Wait waitForLength(std::uint64_t reader, std::chrono::milliseconds timeout, std::uint64_t& length,
                       std::uint64_t& epoch, const std::function<bool()>& readerGone = {});
    // Waits until offset is present; available gets the bytes readable from
    // there. The timeout counts from the last byte the stream received.
    // readerGone, when given, is asked every few tenths of a second; a client
    // that went ends the wait (Gone).
    Wait waitReadable(std::uint64_t reader, std::uint64_t offset, std::uint64_t epoch,
                      std::chrono::milliseconds idleTimeout, std::uint64_t& available,
                      const std::function<bool()>& readerGone = {});
    // Flushes the written bytes to the disk (fdatasync).
    bool sync() const;
    // pread; answers -1 on an error, or when the bytes were dropped (reset)
    // since epoch: a reader never gets bytes of two versions.
    long read(std::uint64_t offset, char* buffer, std::size_t size, std::uint64_t epoch) const;

    // Tests: runs at the start of every read, between a reader's wait and its
    // pread. Set before any reader starts.
    void setBeforeReadHook(std::function<void()> hook) { m_beforeRead = std::move(hook); }

    // Wakes every waiting reader (shut-down, failure).
    void wakeAll();
    void touch(std::int64_t nowMs);
    std::int64_t usedMs() const;
    // The most recent SetProgramInfo for this stream, to order the downloads.
    std::atomic<std::uint64_t> requestSerial{0};

private:
    // pwrite of every byte; false when the disk refused some.
    bool writeAll(std::uint64_t offset, const char* data, std::size_t size) const;
    // pread without the version check (the download side, which alone resets).
    long readRaw(std::uint64_t offset, char* buffer, std::size_t size) const;
    // Waits for a change until wakeAt; true when the wait timed out and the
    // reader has gone meanwhile.
    bool waitOrGone(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point wakeAt,
                    const std::function<bool()>& readerGone);
    // Records where reader waits; wakes the loop without the lock held.
    void demand(std::unique_lock<std::mutex>& lock, std::uint64_t reader, std::uint64_t offset);

    const std::int32_t m_number;
    const std::string m_address;
    const std::string m_extension;
    const std::string m_key;
    const bool m_persistent;
    const UniqueFd m_fd;
    const std::atomic<bool>& m_stopping;
    const std::function<void()> m_onDemand;
    std::function<void()> m_beforeRead;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    StreamMeta m_meta; // length, validator, ranges, complete, use
    bool m_failed = false;
    Transport m_transport = Transport::Http;
    std::uint64_t m_httpReceived = 0;
    std::atomic<bool> m_completionReported{false};
    std::uint64_t m_epoch = 0;
    std::uint64_t m_received = 0; // bytes written in this run, for idle time-outs
    // Where each reader last waited, (reader, offset), the latest last; the
    // latest is m_demand.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_demands;
    std::optional<std::uint64_t> m_demand;
    std::uint64_t m_demandSerial = 0;
    bool m_revalidating = false;
    std::chrono::steady_clock::time_point m_revalidateWaitUntil{};
    int m_waiting = 0;
    int m_readers = 0;
    std::uint64_t m_lastReader = 0;
};

} // namespace kavimo::engine
