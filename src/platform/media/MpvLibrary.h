#pragma once

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/stream_cb.h>

namespace kavimo {

// The libmpv functions the client calls.
#define KAVIMO_MPV_FUNCTIONS(X) \
    X(mpv_command) \
    X(mpv_command_async) \
    X(mpv_command_ret) \
    X(mpv_create) \
    X(mpv_error_string) \
    X(mpv_free) \
    X(mpv_free_node_contents) \
    X(mpv_get_property) \
    X(mpv_get_property_string) \
    X(mpv_get_time_us) \
    X(mpv_initialize) \
    X(mpv_observe_property) \
    X(mpv_render_context_create) \
    X(mpv_render_context_free) \
    X(mpv_render_context_get_info) \
    X(mpv_render_context_render) \
    X(mpv_render_context_set_update_callback) \
    X(mpv_render_context_update) \
    X(mpv_set_option_string) \
    X(mpv_set_property) \
    X(mpv_set_property_async) \
    X(mpv_set_property_string) \
    X(mpv_set_wakeup_callback) \
    X(mpv_stream_cb_add_ro) \
    X(mpv_terminate_destroy) \
    X(mpv_wait_event)

// libmpv is loaded when first needed, not with the program: the libraries
// behind it (FFmpeg and the rest, some 180 files) would otherwise be loaded
// and relocated before main runs. preloadMpv starts the load on a thread of
// its own once the window is up: while it loads it holds the dynamic
// loader, and any plug-in the window system loads meanwhile would wait.
struct MpvApi {
#define KAVIMO_MPV_MEMBER(name) decltype(&::name) name = nullptr;
    KAVIMO_MPV_FUNCTIONS(KAVIMO_MPV_MEMBER)
#undef KAVIMO_MPV_MEMBER
};

// The functions, once libmpv is loaded (waiting for a load under way);
// nullptr when it cannot be loaded or lacks one of them.
const MpvApi* mpvApi();

// The functions where a core exists already, so the library is loaded.
inline const MpvApi& libmpv() { return *mpvApi(); }

// Starts loading libmpv on a thread of its own; the program's end waits
// for that thread.
void preloadMpv();

// Whether the dynamic loader would find libmpv, looked up the loader's way
// (LD_LIBRARY_PATH, its cache, the system folders) without loading it: a
// file of this program's kind is there. Whether it loads shows on first use.
bool mpvLibraryFound();

} // namespace kavimo
