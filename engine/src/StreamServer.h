#pragma once

#include "EngineSettings.h"
#include "Stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <microhttpd.h>
#include <string>

namespace kavimo::engine {

// The loopback HTTP server that hands streams to the player while they
// download. It listens on 127.0.0.1 only and answers only requests for
// /TOKEN/P2P/STREAM.EXT with a Host of 127.0.0.1 or localhost; a range that
// is not there yet is waited for, and the wait moves the download there.
class StreamServer {
public:
    using Lookup = std::function<std::shared_ptr<Stream>(std::int32_t number)>;

    StreamServer(const EngineSettings& settings, Lookup lookup);
    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    bool start(std::string token);
    // Closes the listening socket and every connection; waits for their
    // threads (the engine wakes waiting readers first).
    void stop();
    std::uint16_t port() const { return m_port; }

private:
    struct DaemonDeleter {
        void operator()(MHD_Daemon* daemon) const;
    };

    static MHD_Result onRequest(void* self, MHD_Connection* connection, const char* url, const char* method,
                                const char* version, const char* uploadData, std::size_t* uploadSize, void** state);
    MHD_Result answer(MHD_Connection* connection, const char* url, const char* method);
    MHD_Result serve(MHD_Connection* connection, const std::shared_ptr<Stream>& stream);

    const EngineSettings& m_settings;
    Lookup m_lookup;
    std::string m_token;
    std::uint16_t m_port = 0;
    std::unique_ptr<MHD_Daemon, DaemonDeleter> m_daemon;
};

} // namespace kavimo::engine
