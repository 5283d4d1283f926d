/*
 * Helpers shared by the engine tests: a self-removing scratch folder, seeded random content,
 * polling with a deadline, a libcurl GET that keeps status, headers and body, engine settings with
 * short time-outs, a locked log of download-complete callbacks, and wrappers that register an
 * address and read back a finished stream. registerAddress and completedBytes both work on an
 * Engine the caller has started. completedBytes first polls progress through waitUntil and only
 * then reads the stream. HttpAnswer::header searches the raw header text that httpGet collects.
 */
#include "EngineTestSupport.h"

#include <curl/curl.h>
#include <strings.h>
#include <random>
#include <stdexcept>
#include <thread>

namespace kavimo::test {

TempDir::TempDir()
{
    // mkdtemp fills in the six X characters in place, so the pattern must be a writable buffer;
    // afterwards it holds the created folder's name.
    std::string pattern = (std::filesystem::temp_directory_path() / "kavimo-engine-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, error);
}

std::shared_ptr<const std::string> randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    // Each 64-bit draw fills eight bytes, lowest byte first: for size 10 two draws run, and only
    // the low two bytes of the second are used. The same seed always gives the same bytes.
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        for (std::size_t j = 0; j < 8 && i + j < size; ++j)
            bytes[i + j] = static_cast<char>(word >> (8 * j));
    }
    return std::make_shared<const std::string>(std::move(bytes));
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last check after the deadline, so a zero timeout still evaluates the condition once.
    return condition();
}

std::string HttpAnswer::header(const std::string& name) const
{
    std::size_t pos = 0;
    while (pos < headers.size()) {
        const std::size_t end = headers.find("\r\n", pos);
        const std::string line = headers.substr(pos, end - pos);
        // The name is matched case-insensitively and must be followed directly by a colon, so
        // asking for Content-Length does not match a Content-Length-Foo line; the first matching
        // line wins.
        if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 && line[name.size()] == ':') {
            std::size_t start = name.size() + 1;
            // Only spaces after the colon are skipped; tabs stay in the value.
            while (start < line.size() && line[start] == ' ')
                ++start;
            return line.substr(start);
        }
        if (end == std::string::npos)
            break;
        pos = end + 2;
    }
    return {};
}

namespace {

std::size_t append(char* data, std::size_t size, std::size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    // Returning anything other than size * count makes libcurl abort the transfer.
    return size * count;
}

} // namespace

HttpAnswer httpGet(const std::string& url, const std::vector<std::string>& headers, std::chrono::milliseconds timeout,
                   bool head)
{
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const auto& header : headers)
        list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // NOSIGNAL keeps libcurl's timeout handling from using signals, which matters when several
    // test threads call this at once.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
    // PATH_AS_IS sends dot segments such as /x/../ unchanged, so the server sees the path as
    // written.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    if (head)
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return answer;
}

engine::EngineSettings fastSettings(const std::filesystem::path& folder)
{
    engine::EngineSettings settings;
    settings.storeDirectory = folder;
    settings.connectTimeout = 2s;
    settings.stallTimeout = 300ms;
    settings.retryBaseDelay = 10ms;
    settings.retryMaxDelay = 80ms;
    settings.maxFailures = 4;
    settings.readerWaitTimeout = 5s;
    settings.jumpDistance = 64 * 1024;
    settings.protectedRunBytes = 16 * 1024;
    settings.checkpointBytes = 64 * 1024;
    settings.checkpointInterval = 100ms;
    // The plain HTTP download; the swarm has tests of its own.
    settings.sharing.enabled = false;
    return settings;
}

engine::EngineCallbacks CompletionLog::callbacks()
{
    engine::EngineCallbacks callbacks;
    // The lambda captures this, so the log must outlive every holder of the returned callbacks.
    callbacks.downloadComplete = [this](std::int32_t stream, std::int32_t percent) {
        std::lock_guard lock(m_mutex);
        m_calls.emplace_back(stream, percent);
    };
    return callbacks;
}

std::vector<std::pair<std::int32_t, std::int32_t>> CompletionLog::calls() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy so the caller can inspect it without holding the lock.
    return m_calls;
}

int CompletionLog::count(std::int32_t stream) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& call : m_calls)
        n += call.first == stream ? 1 : 0;
    return n;
}

Registered registerAddress(engine::Engine& engine, const std::string& address)
{
    // Zeroed so the address read back is NUL-terminated; on failure the result keeps stream 0 and
    // an empty address.
    char buffer[1024] = {};
    Registered registered;
    if (!engine.setProgramInfo(address, buffer, sizeof buffer))
        return registered;
    registered.playAddress = buffer;
    const std::size_t marker = registered.playAddress.find("P2P/");
    // Takes the digits between P2P/ and the four-character extension: for .../P2P/17.flv the text
    // after the marker is 17.flv, and dropping four characters leaves 17.
    registered.stream = std::stoi(registered.playAddress.substr(marker + 4, registered.playAddress.size() - marker - 8));
    return registered;
}

std::string completedBytes(engine::Engine& engine, std::int32_t stream, std::chrono::milliseconds timeout)
{
    const bool done = waitUntil(
        [&] {
            const auto progress = engine.progress(stream);
            return progress && progress->percent == 100;
        },
        timeout);
    const auto handle = engine.streamByNumber(stream);
    if (!done || !handle)
        return {};
    const auto state = handle->state();
    const auto length = state.length.value_or(0);
    std::string bytes(length, '\0');
    // Reads with the epoch from the same state snapshot as the length; a short read and a zero
    // length both give an empty string.
    if (length > 0 && handle->read(0, bytes.data(), length, state.epoch) != static_cast<long>(length))
        return {};
    return bytes;
}

} // namespace kavimo::test
