#pragma once

#include "Stream.h"
#include "StreamStore.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace kavimo::engine {

// Writes stream records and evicts old streams on a thread of its own, so
// that disk flushes never hold up a download. A record is written only after
// the bytes it lists are flushed, so it never claims a byte the disk may not
// hold after a crash.
class StoreWriter {
public:
    using InUse = std::function<std::set<std::string>()>;
    StoreWriter(const StreamStore& store, InUse inUse);
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    bool start();
    // Writes what is queued, then ends the thread.
    void stop();
    // Queues the stream's present state; a later call for the same stream
    // replaces one not yet written.
    void save(const std::shared_ptr<Stream>& stream);
    void evict();
    // Waits until everything queued so far is written (tests).
    void flush();

private:
    void run();

    const StreamStore& m_store;
    InUse m_inUse;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<std::string, std::pair<std::shared_ptr<Stream>, StreamMeta>> m_pending;
    bool m_evict = false;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace kavimo::engine
