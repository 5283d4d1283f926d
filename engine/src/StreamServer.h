#pragma once

#include "EngineSettings.h"
#include "Stream.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <microhttpd.h>
#include <mutex>
#include <string>
#include <thread>

namespace kavimo::engine {

// The loopback HTTP server that hands streams to the player while they
// download. It listens on 127.0.0.1 only and answers only requests for
// /TOKEN/P2P/STREAM.EXT with a Host of 127.0.0.1 or localhost; a range that
// is not there yet is waited for, and the wait moves the download there.
//
// Each connection has a thread, so that a reader may wait for bytes. A
// connection that sends no whole request within the idle time-out (idle,
// or trickling a header byte by byte) is closed, so that such connections
// never keep the player out for long.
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
    // A connection not answering a stream request, since when.
    struct Connection {
        int fd = -1;
        std::chrono::steady_clock::time_point idleSince;
        bool busy = false;
        bool cut = false;
    };

    static MHD_Result onRequest(void* self, MHD_Connection* connection, const char* url, const char* method,
                                const char* version, const char* uploadData, std::size_t* uploadSize, void** state);
    MHD_Result answer(MHD_Connection* connection, const char* url, const char* method);
    MHD_Result serve(MHD_Connection* connection, const std::shared_ptr<Stream>& stream);
    static void onConnection(void* self, MHD_Connection* connection, void** socketContext,
                             MHD_ConnectionNotificationCode code);
    static void onCompleted(void* self, MHD_Connection* connection, void** state, MHD_RequestTerminationCode code);
    void setBusy(MHD_Connection* connection, bool busy);
    void watchIdle();

    const EngineSettings& m_settings;
    Lookup m_lookup;
    std::string m_token;
    std::uint16_t m_port = 0; // set before the daemon's threads start
    std::unique_ptr<MHD_Daemon, DaemonDeleter> m_daemon;

    std::mutex m_connectionsMutex;
    std::condition_variable m_watchWake;
    bool m_watchStop = false;
    std::map<MHD_Connection*, Connection> m_connections;
    std::thread m_watch;
};

} // namespace kavimo::engine
