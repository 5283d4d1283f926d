/*
 * Owns one mpv core from creation to destruction; create sets each option before initialising and
 * hands back nothing when any step fails.
 */
#include "platform/media/MpvHandle.h"

#include "platform/media/MpvLibrary.h"


namespace kavimo {

std::unique_ptr<MpvHandle> MpvHandle::create(const Options& options) {
    if (!mpvApi())
        return nullptr;
    mpv_handle* handle = libmpv().mpv_create();
    if (!handle)
        return nullptr;
    // Taking ownership before initialising means a failed initialise frees the core through the
    // destructor.
    std::unique_ptr<MpvHandle> owner(new MpvHandle(handle));
    for (const auto& [name, value] : options)
        libmpv().mpv_set_option_string(handle, name, value);
    if (libmpv().mpv_initialize(handle) < 0)
        return nullptr;
    return owner;
}

MpvHandle::~MpvHandle() {
    if (m_handle)
        libmpv().mpv_terminate_destroy(m_handle);
}

} // namespace kavimo
