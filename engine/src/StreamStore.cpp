/*
 * Keeps streams in a directory, each under a key hashed from its address: a .stream data file, a
 * .meta record, and possibly .torrent and .resume files. A client opens a stream by taking an
 * exclusive flock on its data file; while that lock is held no other client's eviction removes the
 * stream, and when it cannot be taken the stream lives in an unnamed temporary file instead.
 * Records are replaced by writing a temporary file and renaming it over the old one. evict and
 * sharedStreams rescan the directory on each call.
 */
#include "StreamStore.h"

#include "EngineSettings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <vector>

namespace kavimo::engine {

namespace fs = std::filesystem;

namespace {

// Records larger than this are read as no text, so parse finds no header and rejects them.
constexpr std::uintmax_t kMaxMetaSize = 4 * 1024 * 1024;

std::string readSmallFile(const fs::path& path, std::uint64_t maxBytes = kMaxMetaSize)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || size > maxBytes)
        return {};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Leftovers of a client that stopped half-way (a record's temporary file,
// a record whose data file is gone) are removed only when this old, so that
// another running client's fresh files are never taken for leftovers.
constexpr auto kLeftoverAge = std::chrono::minutes(2);

// One hook per process, shared by every store; when set, openLocked calls it between opening and
// locking the file, so code can act exactly in that gap.
StreamStore::LockGapHook& lockGapHook()
{
    static StreamStore::LockGapHook hook;
    return hook;
}

bool lockExclusive(int fd)
{
    // LOCK_NB makes a lock held elsewhere fail at once instead of blocking; any failure here
    // counts as Busy.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool namesFile(const fs::path& path, int fd)
{
    // Same device and inode means the path still names the file that was locked; a removed or
    // replaced path fails the check.
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

enum class Lock { Held, Busy, Failed };

// Opens the data file at path and locks it. Another client's eviction may
// remove the file between the open and the lock; a lock on a removed file
// guards nothing, so the lock counts only when the path still names the
// locked file afterwards. Until then nobody else can remove it.
Lock openLocked(const fs::path& path, bool create, UniqueFd& out)
{
    // The 0600 mode matters only when O_CREAT makes a new file.
    const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
    // Each retry follows another client's removal; a few are plenty.
    for (int attempt = 0; attempt < 8; ++attempt) {
        UniqueFd fd(::open(path.c_str(), flags, 0600));
        if (!fd)
            return Lock::Failed;
        if (const auto& hook = lockGapHook())
            hook(path);
        // Another holder keeps the file; the caller falls back instead of sharing it.
        if (!lockExclusive(fd.get()))
            return Lock::Busy;
        if (namesFile(path, fd.get())) {
            out = std::move(fd);
            return Lock::Held;
        }
        // With create, the next attempt opens or creates whatever the path names now.
        if (!create)
            return Lock::Failed; // removed: nothing of ours to do there
    }
    return Lock::Failed;
}

bool isLeftover(const fs::path& path)
{
    std::error_code error;
    const auto written = fs::last_write_time(path, error);
    // A file whose time cannot be read is never counted as a leftover, so it is kept.
    return !error && fs::file_time_type::clock::now() - written > kLeftoverAge;
}

} // namespace

StreamStore::StreamStore(fs::path directory, std::uint64_t limitBytes)
    : m_directory(std::move(directory)), m_limitBytes(limitBytes)
{
}

fs::path StreamStore::defaultDirectory()
{
    // An empty cache folder leaves the directory empty, and prepare then refuses persistence.
    const fs::path cache = EngineSettings::userFolder("XDG_CACHE_HOME", ".cache");
    return cache.empty() ? fs::path() : cache / "kavimo" / "streams";
}

std::string StreamStore::keyFor(std::string_view address)
{
    // FNV-1a: a stable name for the files; the record holds the address, so
    // a clash is noticed and the older stream is replaced.
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : address) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char text[17];
    // Always 16 lowercase hex digits, zero-padded: a hash of 0xab becomes "00000000000000ab"; the
    // 17th byte holds the terminator.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

void StreamStore::setLockGapHook(LockGapHook hook)
{
    lockGapHook() = std::move(hook);
}

bool StreamStore::prepare()
{
    // Cleared first, so any failure below leaves the store using temporary files only.
    m_persistent = false;
    if (m_directory.empty())
        return false;
    std::error_code error;
    fs::create_directories(m_directory, error);
    if (error || !fs::is_directory(m_directory, error))
        return false;
    // A failure to restrict the folder to its owner is not checked and does not stop persistence.
    fs::permissions(m_directory, fs::perms::owner_all, fs::perm_options::replace, error);
    m_persistent = true;
    return true;
}

fs::path StreamStore::dataPath(const std::string& key) const
{
    return m_directory / (key + ".stream");
}

fs::path StreamStore::metaPath(const std::string& key) const
{
    return m_directory / (key + ".meta");
}

UniqueFd StreamStore::temporaryFile() const
{
    fs::path folder = m_persistent ? m_directory : fs::temp_directory_path();
    // O_TMPFILE gives a file with no name; where it is unsupported, mkostemp creates a named one
    // whose name is unlinked at once, so either way the bytes live only while the descriptor is
    // open. Both can fail, leaving the returned descriptor empty.
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd)
        return fd;
    std::string pattern = (folder / "kavimoreta-XXXXXX").string();
    fd.reset(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd)
        ::unlink(pattern.c_str());
    return fd;
}

StreamStore::Entry StreamStore::open(const std::string& address, std::int64_t nowMs) const
{
    Entry entry;
    entry.key = keyFor(address);
    entry.meta.address = address;
    entry.meta.usedMs = nowMs;
    // Busy or Failed both mean this client works on a temporary copy with a fresh record.
    if (m_persistent && openLocked(dataPath(entry.key), true, entry.data) == Lock::Held)
        entry.persistent = true;
    if (!entry.persistent) {
        entry.data = temporaryFile();
        return entry;
    }

    struct stat info {};
    const auto stored = StreamMeta::parse(readSmallFile(metaPath(entry.key)));
    // An address mismatch means another address hashed to the same key, and that stream is
    // replaced.
    if (stored && stored->address == address && ::fstat(entry.data.get(), &info) == 0) {
        entry.meta = *stored;
        entry.meta.usedMs = nowMs;
        const auto size = static_cast<std::uint64_t>(info.st_size);
        // Bytes the file does not hold are not there, whatever the record says.
        entry.meta.ranges.truncate(size);
        if (entry.meta.complete && size != *entry.meta.length)
            entry.meta.complete = false;
        // The file is set to the recorded length, growing it with a hole or cutting it: length
        // 1000 over a 600-byte file leaves ranges within the first 600 bytes, clears complete and
        // extends the file to 1000.
        const bool sized = !entry.meta.length || size == *entry.meta.length ||
                           ::ftruncate(entry.data.get(), static_cast<off_t>(*entry.meta.length)) == 0;
        if (sized)
            return entry;
    }
    // No usable record: start the stream afresh.
    entry.meta = StreamMeta{};
    entry.meta.address = address;
    entry.meta.usedMs = nowMs;
    // If emptying fails, data is dropped while persistent stays set.
    if (::ftruncate(entry.data.get(), 0) != 0)
        entry.data.reset();
    return entry;
}

std::string StreamStore::readFile(const fs::path& path, std::uint64_t maxBytes)
{
    return readSmallFile(path, maxBytes);
}

fs::path StreamStore::torrentPath(const std::string& key) const
{
    return m_directory / (key + ".torrent");
}

fs::path StreamStore::resumePath(const std::string& key) const
{
    return m_directory / (key + ".resume");
}

bool StreamStore::saveMeta(const std::string& key, const StreamMeta& meta) const
{
    return saveFile(metaPath(key), meta.serialize());
}

bool StreamStore::saveFile(const fs::path& target, std::string_view bytes) const
{
    if (!m_persistent)
        return false;
    // The name is this process's own: another client's store clean-up never
    // takes a record being written for a leftover.
    fs::path temporary = target;
    // A failed write leaves this file behind; evict removes it once it is older than kLeftoverAge.
    temporary += "." + std::to_string(::getpid()) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out)
            return false;
    }
    std::error_code error;
    // rename replaces the target in one step, so a reader sees either the old record or the new
    // one, never a partial one.
    fs::rename(temporary, target, error);
    return !error;
}

std::vector<StreamStore::Shared> StreamStore::sharedStreams(int count) const
{
    std::vector<Shared> shared;
    if (!m_persistent || count <= 0)
        return shared;
    struct Found {
        Shared stream;
        std::int64_t usedMs;
        std::uint64_t bytes;
    };
    std::vector<Found> found;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(m_directory, error)) {
        const fs::path path = item.path();
        if (path.extension() != ".torrent")
            continue;
        const std::string key = path.stem().string();
        const auto meta = StreamMeta::parse(readSmallFile(metaPath(key)));
        // Only complete streams with a length, whose address hashes back to this key, are offered.
        if (!meta || !meta->complete || !meta->length || keyFor(meta->address) != key)
            continue;
        found.push_back({{key, meta->address, meta->usedMs}, meta->usedMs, *meta->length});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.usedMs > b.usedMs; });
    std::uint64_t total = 0;
    for (const Found& stream : found) {
        // Stops at the first stream that does not fit rather than skipping it: with a limit of 100
        // and sizes 60, 50, 30 only the 60 is taken.
        if (static_cast<int>(shared.size()) >= count || total + stream.bytes > m_limitBytes)
            break;
        total += stream.bytes;
        shared.push_back(stream.stream);
    }
    return shared;
}

// Unlike evict, this takes no lock and ignores every removal error.
void StreamStore::remove(const std::string& key) const
{
    if (!m_persistent)
        return;
    std::error_code error;
    fs::remove(metaPath(key), error);
    fs::remove(torrentPath(key), error);
    fs::remove(resumePath(key), error);
    fs::remove(dataPath(key), error);
}

std::uint64_t StreamStore::evict(const std::set<std::string>& inUse) const
{
    if (!m_persistent)
        return 0;
    struct Candidate {
        std::string key;
        bool complete;
        std::int64_t usedMs;
        std::uint64_t bytes;
    };
    std::vector<Candidate> candidates;
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(m_directory, error)) {
        const fs::path path = item.path();
        const std::string key = path.stem().string();
        const bool beside = path.extension() == ".meta" || path.extension() == ".torrent" || path.extension() == ".resume";
        // Temporary records, and side files whose data file is gone, are removed only once old;
        // either way they are not counted toward the total.
        if (path.extension() == ".tmp" || (beside && !fs::exists(dataPath(key), error))) {
            if (isLeftover(path))
                fs::remove(path, error);
            continue;
        }
        std::uintmax_t size = 0;
        if (path.extension() == ".stream") {
            const auto meta = StreamMeta::parse(readSmallFile(metaPath(key)));
            size = fs::file_size(path, error);
            if (error)
                size = 0;
            // A data file without a usable record sorts first among incomplete streams because of
            // its INT64_MIN use time.
            if (!meta) {
                // A data file without a usable record is of no use.
                if (!inUse.contains(key))
                    candidates.push_back({key, false, INT64_MIN, size});
            } else {
                // Incomplete files may be sparse, so they count the bytes their ranges hold, not
                // the file size.
                if (!meta->complete)
                    size = meta->ranges.coveredBytes();
                // Streams in use still count toward the total but are never removed.
                if (!inUse.contains(key))
                    candidates.push_back({key, meta->complete, meta->usedMs, size});
            }
            total += size;
        }
    }
    // Complete streams go first, oldest use first.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // Complete streams sort before incomplete ones, and within each group the oldest use comes
        // first; with a limit of 100, a total of 150, a complete 40-byte stream and an incomplete
        // 70-byte one, both go, leaving 40.
        if (a.complete != b.complete)
            return a.complete;
        return a.usedMs < b.usedMs;
    });
    std::uint64_t removed = 0;
    for (const Candidate& candidate : candidates) {
        if (total <= m_limitBytes)
            break;
        UniqueFd fd;
        // The lock also proves the file still exists and no running client holds it.
        if (openLocked(dataPath(candidate.key), false, fd) != Lock::Held)
            continue; // another running client uses it, or it is gone
        fs::remove(metaPath(candidate.key), error);
        fs::remove(torrentPath(candidate.key), error);
        fs::remove(resumePath(candidate.key), error);
        fs::remove(dataPath(candidate.key), error);
        // Clamped so the total cannot wrap below zero.
        total -= std::min(total, candidate.bytes);
        removed += candidate.bytes;
    }
    return removed;
}

} // namespace kavimo::engine
