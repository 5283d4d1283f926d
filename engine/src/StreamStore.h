#pragma once

#include "StreamMeta.h"
#include "UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace kavimo::engine {

// The streams on disk: per content address a data file KEY.stream and a
// record KEY.meta. This process holds an advisory lock on every data file it
// uses, so a second client running at the same time falls back to a private
// temporary file instead of writing into the same stream. A data file and its
// record are removed only by the holder of that lock, and a lock counts only
// once the path is seen to still name the locked file.
class StreamStore {
public:
    StreamStore(std::filesystem::path directory, std::uint64_t limitBytes);

    // $XDG_CACHE_HOME/kavimo/streams, where XDG_CACHE_HOME defaults to
    // ~/.cache (a relative XDG_CACHE_HOME is ignored, as XDG asks).
    static std::filesystem::path defaultDirectory();
    static std::string keyFor(std::string_view address);

    // Creates the folder (mode 0700). Without it every stream is temporary.
    bool prepare();
    bool persistent() const { return m_persistent; }
    const std::filesystem::path& directory() const { return m_directory; }

    struct Entry {
        std::string key;
        UniqueFd data; // read/write, holds the data; -1 when even a temporary file failed
        bool persistent = false;
        StreamMeta meta; // the stored state, checked against the file, or a fresh record
    };
    Entry open(const std::string& address, std::int64_t nowMs) const;
    // Writes the record atomically (temporary file and rename).
    bool saveMeta(const std::string& key, const StreamMeta& meta) const;

    // Beside a stream shared with other clients: its torrent metadata as the
    // content server published it, and the swarm's resume data.
    std::filesystem::path torrentPath(const std::string& key) const;
    std::filesystem::path resumePath(const std::string& key) const;
    // Writes a small file beside the streams atomically (temporary file and
    // rename); false when the store is not persistent or the disk refused.
    bool saveFile(const std::filesystem::path& target, std::string_view bytes) const;
    // Reads a small file (up to maxBytes); empty when missing or larger.
    static std::string readFile(const std::filesystem::path& path, std::uint64_t maxBytes);

    // Removes a stream's files (one that never got a byte).
    void remove(const std::string& key) const;

    // Removes least recently used complete streams, then partial ones, none
    // of them named in inUse, until the store holds at most the limit.
    // Answers the number of bytes removed.
    std::uint64_t evict(const std::set<std::string>& inUse) const;

    // Tests only: runs between opening a data file and locking it, where
    // another client may remove the file. Empty: nothing runs.
    using LockGapHook = std::function<void(const std::filesystem::path&)>;
    static void setLockGapHook(LockGapHook hook);

private:
    std::filesystem::path dataPath(const std::string& key) const;
    std::filesystem::path metaPath(const std::string& key) const;
    UniqueFd temporaryFile() const;

    std::filesystem::path m_directory;
    std::uint64_t m_limitBytes;
    bool m_persistent = false;
};

} // namespace kavimo::engine
