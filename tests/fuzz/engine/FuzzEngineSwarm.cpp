// What the swarm side of the engine reads from outside: torrent metadata
// from the content server, resume data and the settings file from the
// user's folders. The first byte picks the reader; none may crash, and
// settings that parse stay within their ranges.
#include "EngineSettings.h"
#include "Swarm.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/read_resume_data.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

using kavimo::engine::EngineSettings;
using kavimo::engine::Swarm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        (void)Swarm::refuseMetadata(text);
        break;
    case 1: {
        libtorrent::error_code error;
        libtorrent::load_torrent_limits limits;
        limits.max_buffer_size = 1 << 20;
        (void)libtorrent::read_resume_data(libtorrent::span<char const>(text.data(), static_cast<long>(text.size())),
                                           error, limits);
        break;
    }
    default: {
        EngineSettings settings;
        std::string warnings;
        settings.applySettingsText(text, &warnings);
        if (settings.sharing.connections < 2 || settings.sharing.storedSeeds < 0)
            std::abort();
        break;
    }
    }
    return 0;
}
