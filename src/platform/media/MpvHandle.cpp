#include "platform/media/MpvHandle.h"

#include <mpv/client.h>

namespace kavimo {

std::unique_ptr<MpvHandle> MpvHandle::create(const Options& options) {
    mpv_handle* handle = mpv_create();
    if (!handle)
        return nullptr;
    std::unique_ptr<MpvHandle> owner(new MpvHandle(handle));
    for (const auto& [name, value] : options)
        mpv_set_option_string(handle, name, value);
    if (mpv_initialize(handle) < 0)
        return nullptr;
    return owner;
}

MpvHandle::~MpvHandle() {
    if (m_handle)
        mpv_terminate_destroy(m_handle);
}

} // namespace kavimo
