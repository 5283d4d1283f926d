/*
 * Writes stream records and runs evictions on a background thread. save snapshots a stream's
 * record and queues it by key, replacing an unwritten one, and evict raises a flag. run takes the
 * whole queue and the flag under the mutex, then releases it while it flushes each file, writes
 * each record and evicts. flush waits on m_idle until nothing is queued or being written.
 */
#include "StoreWriter.h"

namespace kavimo::engine {

StoreWriter::StoreWriter(const StreamStore& store, InUse inUse) : m_store(store), m_inUse(std::move(inUse)) {}

StoreWriter::~StoreWriter()
{
    stop();
}

bool StoreWriter::start()
{
    std::lock_guard lock(m_mutex);
    m_stop = false;
    try {
        // Thread creation can throw; the failure is reported as false instead.
        m_thread = std::thread(&StoreWriter::run, this);
    } catch (...) {
        return false;
    }
    return true;
}

void StoreWriter::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // stop can run twice, as with the destructor after stop, or without a thread ever started.
    if (m_thread.joinable())
        m_thread.join();
}

void StoreWriter::save(const std::shared_ptr<Stream>& stream)
{
    if (!stream->persistent())
        return;
    // The record is taken now: every byte it lists is already written.
    StreamMeta meta = stream->meta();
    {
        std::lock_guard lock(m_mutex);
        m_pending[stream->key()] = {stream, std::move(meta)};
    }
    m_wake.notify_all();
}

void StoreWriter::evict()
{
    {
        std::lock_guard lock(m_mutex);
        m_evict = true;
    }
    m_wake.notify_all();
}

void StoreWriter::flush()
{
    std::unique_lock lock(m_mutex);
    // Without a running thread, nothing would empty the queue, so flush returns instead of
    // blocking forever.
    m_idle.wait(lock, [this] { return (m_pending.empty() && !m_evict && !m_busy) || !m_thread.joinable(); });
}

void StoreWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_pending.empty() || m_evict; });
        // The loop ends only once the queue is drained, so stop still writes what was queued
        // first.
        if (m_pending.empty() && !m_evict && m_stop)
            break;
        auto pending = std::move(m_pending);
        // A moved-from map is valid but unspecified; clearing makes sure later saves start from an
        // empty queue.
        m_pending.clear();
        const bool evict = std::exchange(m_evict, false);
        // Keeps flush waiting while the batch is written with the lock released.
        m_busy = true;
        lock.unlock();
        for (auto& [key, item] : pending) {
            try {
                // The record is written only after fdatasync succeeds. Otherwise it is dropped and
                // a later save writes a newer one.
                if (item.first->sync())
                    m_store.saveMeta(key, item.second);
            } catch (...) {
                // The record stays as it was; the next one tries again.
            }
        }
        pending.clear();
        if (evict) {
            try {
                m_store.evict(m_inUse());
            } catch (...) {
            }
        }
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
    }
    m_idle.notify_all();
}

} // namespace kavimo::engine
