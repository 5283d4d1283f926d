#pragma once

#include "CurlGlobal.h"
#include "EngineSettings.h"
#include "Stream.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kavimo::engine {

// One HTTP request for a piece of a stream, on a curl easy handle driven by
// the download loop. It checks each answer against what the stream already
// holds before a byte is written: another length or validator means the
// content changed, and the stream starts over.
class Transfer {
public:
    struct Plan {
        std::uint64_t start = 0;
        std::optional<std::uint64_t> last; // inclusive; open-ended without it
        std::string ifRange;               // validator to send with a range
        bool forReader = false;            // started because a reader waits at start
        // A conditional request (validator in ifRange) for a complete stream
        // from the store: 304 or the same validator keeps it, any other
        // answer with a body replaces it.
        bool revalidate = false;
    };
    enum class Outcome {
        Done,     // the answer ended cleanly
        Retry,    // try again after a pause
        RetryNow, // the content changed; start again at once
        Fatal,    // the server refuses the content for good, or the disk failed
    };

    Transfer(std::shared_ptr<Stream> stream, Plan plan, const EngineSettings& settings);
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    bool valid() const { return m_handle != nullptr; }
    CURL* handle() const { return m_handle.get(); }
    const Plan& plan() const { return m_plan; }
    const std::shared_ptr<Stream>& stream() const { return m_stream; }

    Outcome finish(CURLcode code);
    // The server confirmed the stored stream (revalidation).
    bool confirmed() const { return m_confirmed; }
    // A new byte or a verified length came in.
    bool madeProgress() const { return m_filled > 0 || m_verifiedNow; }
    std::uint64_t position() const { return m_position; }
    std::uint64_t received() const { return m_received; }
    std::chrono::steady_clock::time_point lastActivity() const { return m_lastActivity; }
    int status() const { return m_status; }
    // Bytes received since the last call.
    std::uint64_t takeUnsaved() { return std::exchange(m_unsaved, 0); }

private:
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    bool headerLine(std::string_view line);
    bool acceptResponse();
    // For a revalidation: false when the stored stream stands (no body wanted).
    bool acceptRevalidation(Stream::State& state);
    bool adoptLength(std::uint64_t length, bool verified);
    std::size_t body(const char* data, std::size_t size);

    std::shared_ptr<Stream> m_stream;
    Plan m_plan;
    CurlEasy m_handle;
    CurlList m_headers;
    char m_errorText[CURL_ERROR_SIZE] = {};

    // The answer being read (a redirect starts a new one).
    int m_status = 0;
    std::optional<std::uint64_t> m_contentLength;
    std::string m_contentRange;
    std::string m_validator;
    bool m_chunked = false;
    bool m_hasLocation = false;
    bool m_accepted = false;

    std::uint64_t m_position = 0;             // where the next body byte goes
    std::optional<std::uint64_t> m_bodyEnd;  // one past the last byte this answer may carry
    std::uint64_t m_received = 0;
    std::uint64_t m_filled = 0;
    std::uint64_t m_unsaved = 0;
    bool m_verifiedNow = false;
    bool m_changed = false;   // the content changed under us
    bool m_confirmed = false; // a revalidation kept the stored stream
    bool m_overrun = false;   // more bytes than announced
    bool m_diskError = false;
    std::chrono::steady_clock::time_point m_lastActivity;
};

} // namespace kavimo::engine
