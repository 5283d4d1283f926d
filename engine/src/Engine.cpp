/*
 * Runs one lifetime of the delivery engine: a store and its writer, the download loop, the
 * loopback stream server and, when sharing is on and the store persists, a swarm. setProgramInfo
 * maps each content address to a single Stream, numbered from a counter and kept in two tables
 * under m_tableMutex; the loop, the server and the swarm read those tables through streams() and
 * streamByNumber(). Checkpoints and completions from the loop and the swarm go to the writer, and
 * completed() also evicts old streams and calls the player's callback. start() builds the parts in
 * order, and stop() takes them down so that no part outlives one it feeds, keeping the final
 * traffic figures for after the run.
 */
#include "Engine.h"

#include "CurlGlobal.h"

#include <chrono>
#include <cstring>
#include <random>

namespace kavimo::engine {

namespace {

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// 32 lowercase hex digits, eight from each of four random words, lowest nibble first; a new token
// is made on each start().
std::string randomToken()
{
    std::random_device device;
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = device();
        for (int j = 0; j < 8; ++j, word >>= 4)
            token += digits[word & 15];
    }
    return token;
}

bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

Engine::Engine(EngineSettings settings, EngineCallbacks callbacks)
    : m_settings(std::move(settings)), m_callbacks(std::move(callbacks))
{
}

Engine::~Engine()
{
    stop();
}

bool Engine::start()
{
    // A second start while running does nothing and reports success.
    if (m_running)
        return true;
    ensureCurl();
    m_stopping = false;
    m_finalTraffic.reset();
    m_token = randomToken();
    const auto directory = m_settings.storeDirectory.empty() ? StreamStore::defaultDirectory() : m_settings.storeDirectory;
    m_store = std::make_unique<StreamStore>(directory, m_settings.storeLimitBytes);
    m_store->prepare(); // without the folder every stream lives in a temporary file

    m_writer = std::make_unique<StoreWriter>(*m_store, [this] { return keysInUse(); });
    m_loop = std::make_unique<DownloadLoop>(
        m_settings, [this] { return streams(); },
        DownloadLoop::Events{[this](const std::shared_ptr<Stream>& stream) { m_writer->save(stream); },
                             [this](const std::shared_ptr<Stream>& stream) { completed(stream); }});
    m_server = std::make_unique<StreamServer>(m_settings, [this](std::int32_t number) { return streamByNumber(number); });
    if (!m_writer->start() || !m_loop->start() || !m_server->start(m_token)) {
        // m_running is set so that stop() gets past its exchange guard and tears down whatever was
        // built.
        m_running = true;
        stop();
        return false;
    }
    if (m_settings.sharing.enabled && m_store->persistent()) {
        m_swarm = std::make_unique<Swarm>(
            m_settings, *m_store,
            Swarm::Events{[this](const std::shared_ptr<Stream>& stream) { m_writer->save(stream); },
                          [this](const std::shared_ptr<Stream>& stream) { completed(stream); },
                          [this] { m_loop->streamsChanged(); }});
        // A swarm that fails to start is dropped rather than failing the engine.
        if (!m_swarm->start())
            m_swarm.reset(); // programmes still come over plain HTTP
    }
    m_writer->evict();
    m_running = true;
    // Stored streams are offered only after m_running is set, when the tables and swarm are ready.
    if (m_swarm)
        offerStoredStreams();
    return true;
}

void Engine::stop()
{
    // The exchange makes stop() run once, although both the destructor and UnInit call it.
    if (!m_running.exchange(false))
        return;
    m_stopping = true;
    // Streams hold a reference to m_stopping; waking them lets any thread waiting on a stream see
    // it.
    for (const auto& stream : streams())
        stream->wakeAll();
    if (m_server)
        m_server->stop();
    // The swarm hands streams to the loop, so it stops first; the last
    // checkpoints of both go to the writer.
    if (m_swarm)
        m_swarm->stop();
    if (m_loop)
        m_loop->stop();
    // Captured before the writer stops and the tables are cleared; from here on traffic() answers
    // this copy.
    m_finalTraffic = traffic();
    if (m_writer)
        m_writer->stop();
    {
        std::lock_guard lock(m_tableMutex);
        // Streams that never got a byte (a wrong address, say) leave nothing
        // behind; the lock on their files is still ours here.
        for (const auto& [number, stream] : m_byNumber) {
            // Only persistent, byte-less, incomplete entries are removed; a partly downloaded
            // stream stays for the next run.
            if (stream->persistent() && stream->state().ranges.empty() && !stream->complete())
                m_store->remove(stream->key());
        }
        m_byAddress.clear();
        m_byNumber.clear();
    }
    m_server.reset();
    m_swarm.reset();
    m_loop.reset();
    m_writer.reset();
    m_unconfirmedSeeds.clear();
}

bool Engine::isAcceptableAddress(std::string_view address)
{
    // Overlong addresses and those with spaces or control bytes are refused before libcurl parses
    // them.
    if (address.empty() || address.size() > 4096)
        return false;
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f)
            return false;
    }
    CURLU* url = curl_url();
    if (!url)
        return false;
    const std::string text(address);
    bool ok = curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    ok = ok && curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK;
    ok = ok && curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    ok = ok && (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0) && host && *host;
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(url);
    return ok;
}

std::string Engine::extensionFor(std::string_view address)
{
    std::string_view path = address.substr(0, address.find_first_of("?#"));
    path = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    const std::size_t dot = path.rfind('.');
    if (dot != std::string_view::npos && path.size() - dot == 4 && isAlnum(path[dot + 1]) && isAlnum(path[dot + 2]) &&
        isAlnum(path[dot + 3]))
        return std::string(path.substr(dot));
    return ".dat";
}

bool Engine::setProgramInfo(std::string_view address, char* buffer, std::size_t size)
{
    if (!m_running || !buffer || !isAcceptableAddress(address))
        return false;
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(m_tableMutex);
        auto it = m_byAddress.find(address);
        if (it != m_byAddress.end()) {
            stream = it->second;
        } else {
            // Numbers are never reused within a run; once the counter reaches INT32_MAX, new
            // addresses are refused.
            if (m_nextNumber == INT32_MAX)
                return false;
            // Opening the files is local disk work only; the download loop
            // does everything that touches the network.
            auto entry = m_store->open(std::string(address), nowMs());
            stream = std::make_shared<Stream>(m_nextNumber, extensionFor(address), std::move(entry), m_stopping,
                                              [this] { wakeDownloads(); });
            // With sharing on, the swarm asks for the metadata first and
            // hands the stream to the HTTP loop when there is none.
            if (m_swarm && stream->persistent())
                stream->setTransport(Stream::Transport::Pending);
            // A stored stream may be outdated: where the server gave a
            // validator it is asked once this run before a player gets it
            // (with sharing, its metadata answers that).
            if (stream->complete() && !stream->state().validator.empty())
                stream->beginRevalidation(std::chrono::steady_clock::now() + m_settings.revalidationWait);
            ++m_nextNumber;
            m_byAddress.emplace(stream->address(), stream);
            m_byNumber.emplace(stream->number(), stream);
        }
        stream->touch(nowMs());
        // The loop compares this serial to reset a stream's failures and to start the most
        // recently requested stream first.
        stream->requestSerial = ++m_requestSerial;
        // Asking again clears a failure, except on a stream the swarm carries.
        if (stream->failed() && stream->transport() != Stream::Transport::Swarm)
            stream->setFailed(false);
        if (m_swarm && stream->transport() == Stream::Transport::Pending)
            m_swarm->add(stream);
        // A stored stream first offered as a seed is confirmed to the swarm once, the first time
        // the player asks for it.
        if (m_swarm && m_unconfirmedSeeds.erase(stream->key()) > 0)
            m_swarm->confirm(stream);
    }
    const std::string play = "http://127.0.0.1:" + std::to_string(port()) + "/" + m_token + "/P2P/" +
                             std::to_string(stream->number()) + stream->extension();
    // The loop is woken even if the buffer turns out too small, since the stream is already
    // registered.
    m_loop->streamsChanged();
    // The size must leave room for the terminating NUL that the memcpy copies.
    if (play.size() >= size)
        return false;
    std::memcpy(buffer, play.c_str(), play.size() + 1);
    return true;
}

std::optional<Engine::Progress> Engine::progress(std::int32_t number) const
{
    const auto stream = streamByNumber(number);
    if (!stream)
        return std::nullopt;
    const Stream::State state = stream->state();
    if (state.failed)
        return std::nullopt;
    Progress progress;
    progress.downloaded = state.ranges.coveredBytes();
    progress.length = state.length;
    // Complete but revalidating reports at most 99; otherwise the share is floored and capped at
    // 99: 750 of 1000 bytes gives 75, and 999 gives 99.
    if (state.complete && !state.revalidating)
        progress.percent = 100;
    else if (state.length && *state.length > 0)
        progress.percent = static_cast<std::int32_t>(std::min<std::uint64_t>(99, progress.downloaded * 100 / *state.length));
    return progress;
}

std::uint16_t Engine::port() const
{
    return m_server ? m_server->port() : 0;
}

std::shared_ptr<Stream> Engine::streamByNumber(std::int32_t number) const
{
    std::lock_guard lock(m_tableMutex);
    auto it = m_byNumber.find(number);
    return it == m_byNumber.end() ? nullptr : it->second;
}

void Engine::offerStoredStreams()
{
    // Stored streams take numbers from the same counter as requested ones.
    for (const auto& shared : m_store->sharedStreams(m_settings.sharing.storedSeeds)) {
        std::lock_guard lock(m_tableMutex);
        if (m_byAddress.contains(shared.address) || m_nextNumber == INT32_MAX)
            continue;
        // Offering a stream to others is no use of it: its last use stays.
        auto entry = m_store->open(shared.address, shared.usedMs);
        if (!entry.persistent || !entry.meta.complete)
            continue; // another client holds it, or it is not what the record said
        auto stream = std::make_shared<Stream>(m_nextNumber++, extensionFor(shared.address), std::move(entry), m_stopping,
                                               [this] { wakeDownloads(); });
        // Neither loop fetches it: the swarm only offers it.
        stream->setTransport(Stream::Transport::Pending);
        m_byAddress.emplace(stream->address(), stream);
        m_byNumber.emplace(stream->number(), stream);
        m_unconfirmedSeeds.insert(stream->key());
        m_swarm->seedStored(stream);
    }
}

void Engine::wakeDownloads()
{
    if (m_loop)
        m_loop->wake();
    if (m_swarm)
        m_swarm->wake();
}

Engine::Traffic Engine::traffic() const
{
    // After stop() the figures captured there are returned, since the tables are empty by then.
    if (!m_running && m_finalTraffic)
        return *m_finalTraffic;
    Traffic traffic;
    for (const auto& stream : streams())
        traffic.httpBytes += stream->httpBytes();
    if (m_swarm) {
        traffic.sharing = true;
        traffic.swarm = m_swarm->stats();
        traffic.listenPort = m_swarm->listenPort();
    }
    return traffic;
}

void Engine::flushStore()
{
    if (m_writer)
        m_writer->flush();
}

std::vector<std::shared_ptr<Stream>> Engine::streams() const
{
    std::lock_guard lock(m_tableMutex);
    std::vector<std::shared_ptr<Stream>> list;
    list.reserve(m_byNumber.size());
    for (const auto& [number, stream] : m_byNumber)
        list.push_back(stream);
    return list;
}

std::set<std::string> Engine::keysInUse() const
{
    std::set<std::string> keys;
    for (const auto& stream : streams())
        keys.insert(stream->key());
    return keys;
}

void Engine::completed(const std::shared_ptr<Stream>& stream)
{
    // The stream is saved before eviction runs.
    m_writer->save(stream);
    m_writer->evict();
    // Any exception thrown by the callback is swallowed, so it cannot unwind the loop's or the
    // swarm's thread.
    if (m_callbacks.downloadComplete) {
        try {
            m_callbacks.downloadComplete(stream->number(), 100);
        } catch (...) {
            // A callback's failure is the caller's; the engine goes on.
        }
    }
}

} // namespace kavimo::engine
