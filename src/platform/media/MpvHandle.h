#pragma once

#include <memory>
#include <utility>
#include <vector>

struct mpv_handle;

namespace kavimo {

// Owns one mpv core. Options are set before initialisation.
class MpvHandle {
public:
    using Options = std::vector<std::pair<const char*, const char*>>;

    // An initialised core, or nullptr when mpv cannot be started.
    static std::unique_ptr<MpvHandle> create(const Options& options);
    ~MpvHandle();
    MpvHandle(const MpvHandle&) = delete;
    MpvHandle& operator=(const MpvHandle&) = delete;

    mpv_handle* get() const { return m_handle; }

private:
    explicit MpvHandle(mpv_handle* handle) : m_handle(handle) {}
    mpv_handle* m_handle;
};

} // namespace kavimo
