/*
 * Holds one stream's file, the ranges of it that are present, and the readers waiting for more.
 * Bytes are written with pwrite before their ranges are listed under the mutex, so no listed byte
 * is absent from the file. Readers pread outside the mutex and then compare the epoch, which is
 * raised whenever listed bytes are dropped. Waiting readers loop on m_changed, rechecking
 * stopping, epoch, presence and failure each time. Each wait records one demand per reader and
 * wakes the download loop through onDemand.
 */
#include "Stream.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kavimo::engine {

namespace {

// How often a waiting reader looks whether its client is still there.
constexpr auto kGoneCheck = std::chrono::milliseconds(200);

} // namespace

Stream::Stream(std::int32_t number, std::string extension, StreamStore::Entry entry,
               const std::atomic<bool>& stopping, std::function<void()> onDemand)
    : m_number(number),
      m_address(entry.meta.address),
      m_extension(std::move(extension)),
      m_key(entry.key),
      m_persistent(entry.persistent),
      m_fd(std::move(entry.data)),
      m_stopping(stopping),
      m_onDemand(std::move(onDemand)),
      m_meta(std::move(entry.meta))
{
    // setFailed keeps such a stream failed as well.
    if (!m_fd)
        m_failed = true;
}

Stream::State Stream::state() const
{
    std::lock_guard lock(m_mutex);
    // Every field is copied under one lock, so they agree with each other.
    State state;
    state.transport = m_transport;
    state.length = m_meta.length;
    state.lengthVerified = m_meta.lengthVerified;
    state.validator = m_meta.validator;
    state.ranges = m_meta.ranges;
    state.complete = m_meta.complete;
    state.failed = m_failed;
    state.epoch = m_epoch;
    state.demand = m_demand;
    state.demandSerial = m_demandSerial;
    state.revalidating = m_revalidating;
    return state;
}

StreamMeta Stream::meta() const
{
    std::lock_guard lock(m_mutex);
    return m_meta;
}

bool Stream::writeAll(std::uint64_t offset, const char* data, std::size_t size) const
{
    std::size_t done = 0;
    while (done < size) {
        // pwrite may write fewer bytes than asked; the loop resumes at done. A zero return counts
        // as refusal, so the loop cannot spin.
        const ssize_t written = ::pwrite(m_fd.get(), data + done, size - done, static_cast<off_t>(offset + done));
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Ranges are listed only after every byte is written. Example: with {0-100}, write(50, data, 100)
// lists 50-150 and answers 50.
std::optional<std::uint64_t> Stream::write(std::uint64_t offset, const char* data, std::size_t size)
{
    if (!writeAll(offset, data, size))
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    const std::uint64_t added = m_meta.ranges.add(offset, offset + size);
    // m_received feeds the idle time-out in waitReadable. m_httpReceived counts only this path,
    // since notePresent skips it.
    m_received += size;
    m_httpReceived += size;
    if (m_waiting > 0)
        m_changed.notify_all();
    return added;
}

// Known tentative 1000: 1200 is taken, 800 is refused. Known verified 1000: any other length is
// refused. The same length only upgrades verification.
bool Stream::setLength(std::uint64_t length, bool verified)
{
    std::lock_guard lock(m_mutex);
    if (m_meta.length && *m_meta.length != length) {
        // A tentative length only grows when more bytes turn up.
        if (m_meta.lengthVerified || length < *m_meta.length)
            return false;
    }
    // A length that would cut off listed bytes is refused: with 0-1500 listed, setLength(1000)
    // finds byte 1000 present.
    if (m_meta.ranges.nextPresent(length) != RangeSet::npos)
        return false;
    if (!m_meta.length || *m_meta.length != length) {
        if (::ftruncate(m_fd.get(), static_cast<off_t>(length)) != 0)
            return false;
    }
    m_meta.length = length;
    // Verification is never withdrawn here.
    m_meta.lengthVerified = m_meta.lengthVerified || verified;
    m_changed.notify_all();
    return true;
}

void Stream::setValidator(std::string validator)
{
    std::lock_guard lock(m_mutex);
    m_meta.validator = std::move(validator);
}

void Stream::reset()
{
    std::lock_guard lock(m_mutex);
    m_meta.ranges.clear();
    m_meta.length.reset();
    m_meta.lengthVerified = false;
    m_meta.validator.clear();
    m_meta.complete = false;
    m_demands.clear();
    m_demand.reset();
    ++m_demandSerial;
    m_revalidating = false; // the stored stream is gone: nothing left to confirm
    // Raising the epoch makes waitReadable answer Changed and read answer -1 for every reader
    // holding the old epoch.
    ++m_epoch;
    if (::ftruncate(m_fd.get(), 0) != 0)
        m_failed = true;
    m_changed.notify_all();
}

Stream::Transport Stream::transport() const
{
    std::lock_guard lock(m_mutex);
    return m_transport;
}

void Stream::setTransport(Transport transport)
{
    std::lock_guard lock(m_mutex);
    m_transport = transport;
    m_changed.notify_all();
}

bool Stream::storeVerified(std::uint64_t offset, const char* data, std::size_t size)
{
    if (!writeAll(offset, data, size))
        return false;
    notePresent(offset, offset + size);
    return true;
}

void Stream::notePresent(std::uint64_t begin, std::uint64_t end)
{
    std::lock_guard lock(m_mutex);
    // Clamped to the known length: with length 1000, notePresent(900, 1024) lists 900-1000 and
    // counts 100 received bytes.
    if (m_meta.length)
        end = std::min(end, *m_meta.length);
    if (begin >= end)
        return;
    m_meta.ranges.add(begin, end);
    m_received += end - begin;
    if (m_waiting > 0)
        m_changed.notify_all();
}

void Stream::adoptLength(std::uint64_t length)
{
    std::lock_guard lock(m_mutex);
    // An unknown length compares unequal too, so a first length also clears complete.
    if (m_meta.length != length) {
        // Readers are cut off only when listed bytes fall beyond the new length.
        if (m_meta.ranges.nextPresent(length) != RangeSet::npos) {
            m_meta.ranges.truncate(length);
            ++m_epoch;
        }
        m_meta.complete = false;
    }
    m_meta.length = length;
    m_meta.lengthVerified = true;
    struct stat info {};
    // The file is resized only when its size differs.
    if (::fstat(m_fd.get(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) != length &&
        ::ftruncate(m_fd.get(), static_cast<off_t>(length)) != 0)
        m_failed = true;
    m_changed.notify_all();
}

void Stream::keepOnly(const RangeSet& verified)
{
    std::lock_guard lock(m_mutex);
    // Was any listed byte not verified? Then the listed bytes were not all
    // this content's.
    bool dropped = false;
    // Walks the old present runs and stops at the first not covered by verified. Example: old
    // {0-100} with verified {0-50} is a drop; old {0-50} with verified {0-100} is not.
    for (std::uint64_t at = m_meta.ranges.nextPresent(0); at != RangeSet::npos && !dropped;) {
        const std::uint64_t end = m_meta.ranges.contiguousEnd(at);
        dropped = !verified.covers(at, end);
        at = m_meta.ranges.nextPresent(end);
    }
    if (dropped) {
        ++m_epoch;
        m_meta.complete = false;
    }
    m_meta.ranges = verified;
    if (m_meta.length)
        m_meta.ranges.truncate(*m_meta.length);
    m_changed.notify_all();
}

std::uint64_t Stream::httpBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_httpReceived;
}

Stream::Span Stream::span(std::uint64_t offset) const
{
    std::lock_guard lock(m_mutex);
    if (m_meta.ranges.contains(offset))
        return {true, m_meta.ranges.contiguousEnd(offset)};
    // The missing run ends at the next present byte, which may be npos.
    return {false, m_meta.ranges.nextPresent(offset)};
}

bool Stream::matches(std::uint64_t offset, const char* data, std::size_t size) const
{
    // Compared 16 KiB at a time; a short read or any difference answers false, and size 0 answers
    // true.
    char stored[16 * 1024];
    while (size > 0) {
        const std::size_t n = std::min(size, sizeof stored);
        if (readRaw(offset, stored, n) != static_cast<long>(n) || std::memcmp(stored, data, n) != 0)
            return false;
        offset += n;
        data += n;
        size -= n;
    }
    return true;
}

void Stream::beginRevalidation(std::chrono::steady_clock::time_point readersWaitUntil)
{
    std::lock_guard lock(m_mutex);
    m_revalidating = true;
    m_revalidateWaitUntil = readersWaitUntil;
}

void Stream::endRevalidation()
{
    std::lock_guard lock(m_mutex);
    if (!m_revalidating)
        return;
    m_revalidating = false;
    m_changed.notify_all();
}

bool Stream::revalidating() const
{
    std::lock_guard lock(m_mutex);
    return m_revalidating;
}

bool Stream::tryComplete()
{
    std::lock_guard lock(m_mutex);
    if (m_meta.complete)
        return true;
    // complete needs a verified length, every byte listed and, below, a file of exactly that size;
    // it stays set until reset, adoptLength or keepOnly clears it.
    if (!m_meta.length || !m_meta.lengthVerified || !m_meta.ranges.covers(0, *m_meta.length))
        return false;
    struct stat info {};
    if (::fstat(m_fd.get(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) != *m_meta.length)
        return false;
    m_meta.complete = true;
    m_changed.notify_all();
    return true;
}

void Stream::setFailed(bool failed)
{
    std::lock_guard lock(m_mutex);
    // A stream without a file cannot be marked healthy again.
    m_failed = failed || !m_fd;
    m_changed.notify_all();
}

bool Stream::failed() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

bool Stream::complete() const
{
    std::lock_guard lock(m_mutex);
    return m_meta.complete;
}

bool Stream::waitOrGone(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point wakeAt,
                        const std::function<bool()>& readerGone)
{
    // m_waiting lets write and notePresent skip notify when nobody waits.
    ++m_waiting;
    const bool timedOut = m_changed.wait_until(lock, wakeAt) == std::cv_status::timeout;
    --m_waiting;
    // readerGone is asked only after a timed-out wait; a notified waiter returns so its caller
    // rechecks first.
    if (!timedOut || !readerGone)
        return false;
    // Asked without the lock: it may look at the connection.
    lock.unlock();
    const bool gone = readerGone();
    // State may have changed while unlocked; callers loop and recheck everything.
    lock.lock();
    return gone;
}

Stream::Wait Stream::waitForLength(std::uint64_t reader, std::chrono::milliseconds timeout, std::uint64_t& length,
                                   std::uint64_t& epoch, const std::function<bool()>& readerGone)
{
    std::unique_lock lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool demanded = false;
    for (;;) {
        if (m_stopping)
            return Wait::Stopped;
        // Stored bytes are played only once the server confirmed them, or
        // when it keeps the reader waiting too long.
        const auto now = std::chrono::steady_clock::now();
        const bool confirming = m_revalidating && now < m_revalidateWaitUntil;
        // Past the caller's deadline the stored length is given even while the server has not
        // answered.
        if (m_meta.length && (!confirming || now >= deadline)) {
            length = *m_meta.length;
            epoch = m_epoch;
            return Wait::Ready;
        }
        if (m_failed)
            return Wait::Failed;
        if (!demanded) {
            // Only a transfer brings the length: a reader waiting for it
            // wants the start, ahead of streams nobody waits for.
            demanded = true;
            // demand drops the lock, so the loop starts over instead of trusting what it checked.
            demand(lock, reader, 0);
            continue;
        }
        if (now >= deadline)
            return Wait::TimedOut;
        // Wakes at least every kGoneCheck to ask readerGone, and when the revalidation wait ends.
        auto wakeAt = std::min(deadline, now + kGoneCheck);
        if (confirming)
            wakeAt = std::min(wakeAt, m_revalidateWaitUntil);
        if (waitOrGone(lock, wakeAt, readerGone))
            return Wait::Gone;
    }
}

void Stream::demand(std::unique_lock<std::mutex>& lock, std::uint64_t reader, std::uint64_t offset)
{
    // The last reader to start waiting decides what comes next.
    std::erase_if(m_demands, [&](const auto& demand) { return demand.first == reader; });
    m_demands.emplace_back(reader, offset);
    m_demand = offset;
    ++m_demandSerial;
    // The callback runs without the stream's mutex; callers recheck after it.
    lock.unlock();
    if (m_onDemand)
        m_onDemand();
    lock.lock();
}

Stream::Wait Stream::waitReadable(std::uint64_t reader, std::uint64_t offset, std::uint64_t epoch,
                                  std::chrono::milliseconds idleTimeout, std::uint64_t& available,
                                  const std::function<bool()>& readerGone)
{
    std::unique_lock lock(m_mutex);
    bool demanded = false;
    // The idle timer restarts whenever any byte of the stream arrives, not only at offset.
    std::uint64_t lastReceived = m_received;
    auto idleSince = std::chrono::steady_clock::now();
    for (;;) {
        if (m_stopping)
            return Wait::Stopped;
        if (m_epoch != epoch)
            return Wait::Changed;
        const std::uint64_t end = m_meta.ranges.contiguousEnd(offset);
        if (end > offset) {
            available = end - offset;
            return Wait::Ready;
        }
        if (m_failed)
            return Wait::Failed;
        if (!demanded) {
            // Tell the download loop once where this reader waits.
            demanded = true;
            demand(lock, reader, offset);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (m_received != lastReceived) {
            lastReceived = m_received;
            idleSince = now;
        } else if (now - idleSince >= idleTimeout) {
            return Wait::TimedOut;
        }
        // Without readerGone, only a notify or the idle deadline wakes the reader.
        const auto wakeAt = readerGone ? std::min(idleSince + idleTimeout, now + kGoneCheck) : idleSince + idleTimeout;
        if (waitOrGone(lock, wakeAt, readerGone))
            return Wait::Gone;
    }
}

bool Stream::sync() const
{
    return ::fdatasync(m_fd.get()) == 0;
}

long Stream::readRaw(std::uint64_t offset, char* buffer, std::size_t size) const
{
    ssize_t got = -1;
    do {
        // Retried on EINTR; a short read is answered as is.
        got = ::pread(m_fd.get(), buffer, size, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

long Stream::read(std::uint64_t offset, char* buffer, std::size_t size, std::uint64_t epoch) const
{
    if (m_beforeRead)
        m_beforeRead();
    // The hook runs before pread, and the epoch is checked after it under the lock.
    const long got = readRaw(offset, buffer, size);
    // A reset truncates the file and the next version fills it, both after
    // raising the epoch: if the epoch is still the reader's, every byte read
    // came before the reset.
    std::lock_guard lock(m_mutex);
    if (m_epoch != epoch)
        return -1;
    return got;
}

std::uint64_t Stream::demandSerial() const
{
    std::lock_guard lock(m_mutex);
    return m_demandSerial;
}

bool Stream::hasDemand() const
{
    std::lock_guard lock(m_mutex);
    return m_demand.has_value();
}

std::uint64_t Stream::addReader()
{
    std::lock_guard lock(m_mutex);
    ++m_readers;
    // Reader numbers start at 1 and are not reused within this stream.
    return ++m_lastReader;
}

void Stream::removeReader(std::uint64_t reader)
{
    std::lock_guard lock(m_mutex);
    --m_readers;
    // The reader's demand goes with it: bytes nobody waits for get no
    // priority and keep no transfer going past the limit.
    const auto it =
        std::find_if(m_demands.begin(), m_demands.end(), [&](const auto& demand) { return demand.first == reader; });
    if (it == m_demands.end())
        return;
    const bool latest = it + 1 == m_demands.end();
    m_demands.erase(it);
    // Only removing the latest demand changes m_demand. Example: with [(1,0),(2,500)], removing 2
    // sets it to 0; removing 1 only erases.
    if (!latest)
        return;
    // The reader before it decides again, or nobody.
    if (m_demands.empty())
        m_demand.reset();
    else
        m_demand = m_demands.back().second;
    ++m_demandSerial;
    // Waking the loop only writes to its wake-up pipe.
    if (m_onDemand)
        m_onDemand();
}

int Stream::readers() const
{
    std::lock_guard lock(m_mutex);
    return m_readers;
}

void Stream::wakeAll()
{
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

void Stream::touch(std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    // Stored in the record, so the next save writes it.
    m_meta.usedMs = nowMs;
}

std::int64_t Stream::usedMs() const
{
    std::lock_guard lock(m_mutex);
    return m_meta.usedMs;
}

} // namespace kavimo::engine
