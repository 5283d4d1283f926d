#include "Swarm.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/address.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace lt = libtorrent;

namespace kavimo::engine {

namespace {

enum Kind { kAdd = 0, kSeedStored = 1, kConfirm = 2 };

// How often figures, checkpoints, stalls and the web seed are looked at.
constexpr auto kTick = std::chrono::milliseconds(250);
// A reader waiting this long for a piece gets the web seed's help.
constexpr auto kStarving = std::chrono::milliseconds(600);
// A reader waiting this long has its piece fetched by the engine itself.
constexpr auto kStarvingAlone = std::chrono::milliseconds(2000);
// The web seed is not switched on and off more often than this.
constexpr auto kWebSeedHold = std::chrono::milliseconds(1000);
// Resume data of one file is a few KiB plus its metadata.
constexpr std::uint64_t kMaxResumeBytes = 16ULL << 20;
// A piece the engine could not fetch itself is not asked for again sooner.
constexpr auto kUrgentRetry = std::chrono::milliseconds(1000);
// The unit in which pieces travel.
constexpr std::uint64_t kBlock = 16 * 1024;

lt::load_torrent_limits limitsFor(std::uint64_t maxBytes)
{
    lt::load_torrent_limits limits;
    limits.max_buffer_size = static_cast<int>(std::min<std::uint64_t>(maxBytes, INT32_MAX));
    limits.max_pieces = 1 << 20;
    limits.max_decode_depth = 32;
    limits.max_decode_tokens = 200000;
    return limits;
}

// The metadata, parsed and checked, or nothing (why says what was wrong).
std::shared_ptr<const lt::torrent_info> parseMetadata(std::string_view bytes, std::uint64_t maxBytes, std::string& why)
{
    if (bytes.empty() || bytes.size() > maxBytes) {
        why = "empty or too large";
        return nullptr;
    }
    try {
        auto info = std::make_shared<lt::torrent_info>(lt::span<char const>(bytes.data(), static_cast<long>(bytes.size())),
                                                       limitsFor(maxBytes), lt::from_span);
        const lt::file_storage& files = info->files();
        // One programme is one file: any other layout (folders, several
        // files) is not ours to store.
        if (files.num_files() != 1 || (files.file_flags(lt::file_index_t(0)) & lt::file_storage::flag_pad_file)) {
            why = "not a single file";
            return nullptr;
        }
        if (info->total_size() <= 0 || info->piece_length() <= 0) {
            why = "empty content";
            return nullptr;
        }
        return info;
    } catch (const std::exception& error) {
        why = error.what();
        return nullptr;
    }
}

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target)
{
    auto* body = static_cast<std::pair<std::string, std::uint64_t>*>(target);
    const std::size_t bytes = size * count;
    if (body->first.size() + bytes > body->second)
        return 0; // more than any metadata: the request fails
    body->first.append(data, bytes);
    return bytes;
}

} // namespace

struct Swarm::Entry {
    std::shared_ptr<Stream> stream;
    enum class Phase { Fetching, Joining, Running, Leaving } phase = Phase::Fetching;
    Kind kind = kAdd;
    CurlEasy fetch;
    std::pair<std::string, std::uint64_t> body; // bytes, limit
    std::shared_ptr<const lt::torrent_info> info;
    lt::torrent_handle handle;
    std::uint64_t length = 0;
    std::uint64_t pieceLength = 0;
    bool checked = false;
    bool confirmAfterCheck = false; // a stored complete stream ends its confirmation once checked
    std::uint64_t seenDemand = 0;
    std::uint64_t unsaved = 0;
    Clock::time_point lastCheckpoint{};
    bool resumeAsked = false;
    // Peers only: when the stream last got a byte.
    std::uint64_t lastDone = 0;
    Clock::time_point lastProgress{};
    // Whether the web seed is in use, since when, and since when a reader
    // waits for a missing byte.
    bool webSeed = false;
    Clock::time_point webSeedChanged{};
    std::uint64_t uploaded = 0; // as last seen
    std::optional<Clock::time_point> waitingSince;
    std::uint64_t waitingSerial = 0;
    // Set when a stored stream leaves for the HTTP loop once the torrent is
    // gone, or starts over with new metadata.
    bool thenHttp = false;
    std::string replacement;
    // Pieces a player waits for, fetched by the engine itself: in flight,
    // their bodies, handed to the swarm for its hash check, not before.
    std::map<int, CurlEasy> urgent;
    std::map<int, std::pair<std::string, std::uint64_t>> urgentBodies;
    std::map<int, std::string> verifying;
    std::map<int, Clock::time_point> urgentAfter;
    int serverFailures = 0; // pieces from the content server that failed their hash
};

Swarm::Swarm(const EngineSettings& settings, const StreamStore& store, Events events)
    : m_settings(settings), m_store(store), m_events(std::move(events)), m_log(std::getenv("KAVIMORETA_LOG") != nullptr)
{
}

Swarm::~Swarm()
{
    stop();
}

bool Swarm::start()
{
    ensureCurl();
    m_multi.reset(curl_multi_init());
    if (!m_multi)
        return false;
    const auto& sharing = m_settings.sharing;
    try {
        lt::settings_pack pack;
        lt::alert_category_t categories = lt::alert_category::status | lt::alert_category::error |
                                          lt::alert_category::storage | lt::alert_category::piece_progress |
                                          lt::alert_category::peer | lt::alert_category::block_progress;
        if (m_log)
            categories |= lt::alert_category::tracker | lt::alert_category::connect;
        pack.set_int(lt::settings_pack::alert_mask, static_cast<int>(static_cast<std::uint32_t>(categories)));
        pack.set_int(lt::settings_pack::alert_queue_size, 20000);
        const std::string port = std::to_string(sharing.listenPort);
        pack.set_str(lt::settings_pack::listen_interfaces, "0.0.0.0:" + port + ",[::]:" + port);
        pack.set_bool(lt::settings_pack::enable_dht, false);
        pack.set_bool(lt::settings_pack::enable_lsd, true);
        pack.set_bool(lt::settings_pack::enable_upnp, false);
        pack.set_bool(lt::settings_pack::enable_natpmp, false);
        pack.set_int(lt::settings_pack::upload_rate_limit, static_cast<int>(sharing.uploadBytesPerSecond));
        pack.set_int(lt::settings_pack::connections_limit, sharing.connections);
        // Families behind one router, or clients on one machine, share an
        // address: each is a peer of its own.
        pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
        pack.set_int(lt::settings_pack::stop_tracker_timeout, 1);
        pack.set_str(lt::settings_pack::user_agent, "kavimoreta");
        pack.set_int(lt::settings_pack::urlseed_wait_retry, 5);
        // Small requests to the web seed: a piece a peer brings meanwhile is
        // not fetched from the server as well, and a reader's seek waits for
        // no long request.
        pack.set_int(lt::settings_pack::urlseed_max_request_bytes, 256 * 1024);
        pack.set_int(lt::settings_pack::urlseed_pipeline_size, 2);
        lt::session_params params(std::move(pack));
        // Plain reads and writes: the stream's file is never mapped, so a
        // stream replaced under the swarm's storage costs a failed read, not
        // the process.
        params.disk_io_constructor = lt::posix_disk_io_constructor;
        m_session = std::make_unique<lt::session>(std::move(params));
        CURLM* multi = m_multi.get();
        m_session->set_alert_notify([multi] { curl_multi_wakeup(multi); });
        m_stop = false;
        m_thread = std::thread(&Swarm::run, this);
    } catch (...) {
        m_session.reset();
        m_multi.reset();
        return false;
    }
    return true;
}

void Swarm::stop()
{
    m_stop = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    if (m_session) {
        m_session->set_alert_notify([] {});
        // Leaving the swarm tells the tracker, within stop_tracker_timeout.
        lt::session_proxy proxy = m_session->abort();
        m_session.reset();
    }
    m_multi.reset();
}

void Swarm::add(const std::shared_ptr<Stream>& stream)
{
    {
        std::lock_guard lock(m_mutex);
        m_incoming.emplace_back(stream, kAdd);
    }
    wake();
}

void Swarm::seedStored(const std::shared_ptr<Stream>& stream)
{
    {
        std::lock_guard lock(m_mutex);
        m_incoming.emplace_back(stream, kSeedStored);
    }
    wake();
}

void Swarm::confirm(const std::shared_ptr<Stream>& stream)
{
    {
        std::lock_guard lock(m_mutex);
        m_incoming.emplace_back(stream, kConfirm);
    }
    wake();
}

void Swarm::wake()
{
    if (m_multi)
        curl_multi_wakeup(m_multi.get());
}

Swarm::Stats Swarm::stats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

std::optional<std::uint16_t> Swarm::listenPort() const
{
    std::lock_guard lock(m_mutex);
    return m_port;
}

std::optional<std::string> Swarm::refuseMetadata(std::string_view bytes)
{
    std::string why;
    if (parseMetadata(bytes, EngineSettings{}.sharing.metadataMaxBytes, why))
        return std::nullopt;
    return why;
}

void Swarm::run()
{
    while (!m_stop) {
        try {
            takeIncoming();
            int running = 0;
            curl_multi_perform(m_multi.get(), &running);
            collectFetches();
            handleAlerts();
            for (auto& [key, entry] : m_entries)
                followDemand(*entry);
            const auto now = Clock::now();
            if (now - m_lastTick >= kTick) {
                m_lastTick = now;
                tick(now);
            }
            // Readers waiting for pieces are looked at often; alerts and new
            // streams wake the loop at once.
            curl_multi_poll(m_multi.get(), nullptr, 0, 100, nullptr);
        } catch (...) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    try {
        saveResumeAll(std::chrono::seconds(2));
        tick(Clock::now()); // the last figures
    } catch (...) {
    }
    for (auto& [key, entry] : m_entries) {
        if (entry->fetch)
            curl_multi_remove_handle(m_multi.get(), entry->fetch.get());
        for (auto& [piece, handle] : entry->urgent)
            curl_multi_remove_handle(m_multi.get(), handle.get());
        if (entry->phase == Entry::Phase::Fetching && entry->stream->revalidating())
            entry->stream->endRevalidation();
        if (m_events.checkpoint && entry->phase == Entry::Phase::Running)
            m_events.checkpoint(entry->stream);
    }
    m_entries.clear();
    m_fetchTags.clear();
}

void Swarm::takeIncoming()
{
    std::vector<std::pair<std::shared_ptr<Stream>, int>> incoming;
    {
        std::lock_guard lock(m_mutex);
        incoming.swap(m_incoming);
    }
    for (auto& [stream, kind] : incoming) {
        auto it = m_entries.find(stream->key());
        if (kind == kConfirm) {
            if (it == m_entries.end() || it->second->kind != kSeedStored || it->second->fetch)
                continue;
            it->second->kind = kConfirm;
            startFetch(*it->second);
            continue;
        }
        if (it != m_entries.end())
            continue;
        auto entry = std::make_unique<Entry>();
        entry->stream = stream;
        entry->kind = static_cast<Kind>(kind);
        Entry& added = *entry;
        m_entries.emplace(stream->key(), std::move(entry));
        if (kind == kSeedStored) {
            std::string stored = StreamStore::readFile(m_store.torrentPath(stream->key()), m_settings.sharing.metadataMaxBytes);
            join(added, std::move(stored), true);
        } else {
            startFetch(added);
        }
    }
}

CurlEasy Swarm::request(const std::string& url, std::pair<std::string, std::uint64_t>& body) const
{
    // A request to the content server, for metadata or a piece: http(s)
    // only, redirects as the download loop follows them, the body kept in
    // body up to its limit (more fails the request).
    CurlEasy handle(curl_easy_init());
    CURL* h = handle.get();
    bool ok = h != nullptr;
    ok = ok && curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(m_settings.maxRedirects)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                                static_cast<long>(m_settings.sharing.metadataConnectTimeout.count())) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendBody) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, &body) == CURLE_OK;
    if (!ok)
        handle.reset();
    return handle;
}

void Swarm::startFetch(Entry& entry)
{
    entry.body = {std::string(), m_settings.sharing.metadataMaxBytes};
    CurlEasy handle = request(entry.stream->address() + ".torrent", entry.body);
    CURL* h = handle.get();
    bool ok = h != nullptr;
    ok = ok && curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(m_settings.sharing.metadataTimeout.count())) ==
                   CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                                static_cast<curl_off_t>(m_settings.sharing.metadataMaxBytes)) == CURLE_OK;
    ok = ok && curl_multi_add_handle(m_multi.get(), h) == CURLM_OK;
    if (!ok) {
        resolve(entry, false, 0, {});
        return;
    }
    m_fetchTags[h] = {entry.stream->key(), -1};
    entry.fetch = std::move(handle);
}

void Swarm::collectFetches()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* handle = message->easy_handle;
        const CURLcode code = message->data.result;
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(m_multi.get(), handle);
        const auto tag = m_fetchTags.find(handle);
        if (tag == m_fetchTags.end())
            continue;
        const auto [key, piece] = tag->second;
        m_fetchTags.erase(tag);
        Entry* entry = entryFor(key);
        if (!entry)
            continue;
        if (piece >= 0) {
            // A programme of one piece may come whole, as a 200.
            const bool whole = status == 200 && entry->length <= entry->pieceLength;
            pieceFetched(*entry, piece, code == CURLE_OK && (status == 206 || whole), status);
            continue;
        }
        if (entry->fetch.get() != handle)
            continue;
        entry->fetch.reset();
        resolve(*entry, code == CURLE_OK, status, std::move(entry->body.first));
    }
}

void Swarm::resolve(Entry& entry, bool fetched, long status, std::string body)
{
    const bool usable = fetched && status >= 200 && status < 300;
    if (entry.kind == kConfirm) {
        // A stored stream offered since the start, now wanted by a player.
        entry.kind = kAdd;
        std::string why;
        const auto info = usable ? parseMetadata(body, m_settings.sharing.metadataMaxBytes, why) : nullptr;
        if (info && entry.info && info->info_hashes() == entry.info->info_hashes())
            return; // the same content: it stays in the swarm
        if (!fetched && !m_settings.sharing.peersOnly)
            return; // the server cannot be asked: the stored stream stands, as over HTTP
        // Changed: once the torrent has let go of the file, the stream starts
        // over with the new metadata. Unpublished: the HTTP loop confirms or
        // replaces it.
        if (info)
            entry.replacement = std::move(body);
        else
            entry.thenHttp = true;
        entry.phase = Entry::Phase::Leaving;
        if (entry.handle.is_valid())
            m_session->remove_torrent(entry.handle);
        else
            toHttp(entry, "metadata changed");
        return;
    }
    if (!usable) {
        toHttp(entry, "no metadata");
        return;
    }
    join(entry, std::move(body), false);
}

void Swarm::join(Entry& entry, std::string metadata, bool stored)
{
    const auto& stream = entry.stream;
    std::string why;
    auto info = parseMetadata(metadata, m_settings.sharing.metadataMaxBytes, why);
    if (!info || !stream->persistent()) {
        // A stream on a private temporary file (another client holds the
        // stored one) is not shared: the swarm's storage needs a path.
        if (stored) {
            // Nothing asked the server: the stored stream just is not offered.
            std::error_code error;
            std::filesystem::remove(m_store.torrentPath(stream->key()), error);
            eraseEntry(stream->key());
            return;
        }
        toHttp(entry, "unusable metadata");
        return;
    }
    const std::string key = stream->key();
    // Stored metadata of the same content lets the resume data count.
    const std::string previous = StreamStore::readFile(m_store.torrentPath(key), m_settings.sharing.metadataMaxBytes);
    std::string ignored;
    const auto previousInfo = previous.empty() || stored ? nullptr : parseMetadata(previous, previous.size(), ignored);
    const bool sameAsStored = stored || (previousInfo && previousInfo->info_hashes() == info->info_hashes());
    if (!stored && !sameAsStored)
        m_store.saveFile(m_store.torrentPath(key), metadata);

    const auto state = stream->state();
    const bool wasComplete = state.complete;
    entry.info = info;
    entry.length = static_cast<std::uint64_t>(info->total_size());
    entry.pieceLength = static_cast<std::uint64_t>(info->piece_length());
    // The content's length is the metadata's; a stored file of another
    // length is set to it before the storage opens it.
    stream->adoptLength(entry.length);
    lt::add_torrent_params params;
    const int pieces = info->num_pieces();
    // Which pieces are there without hashing the file: those both the
    // resume data and the stream's record list (each is written only after
    // the bytes it lists are on disk); a new stream has none.
    const auto listed = [&](int piece) {
        const std::uint64_t begin = static_cast<std::uint64_t>(piece) * entry.pieceLength;
        return state.ranges.covers(begin, std::min(entry.length, begin + entry.pieceLength));
    };
    bool known = false;
    if (sameAsStored) {
        const std::string resume = StreamStore::readFile(m_store.resumePath(key), kMaxResumeBytes);
        lt::error_code error;
        const lt::add_torrent_params fromResume =
            resume.empty() ? lt::add_torrent_params()
                           : lt::read_resume_data(lt::span<char const>(resume.data(), static_cast<long>(resume.size())), error,
                                                  limitsFor(kMaxResumeBytes));
        if (!resume.empty() && !error && fromResume.info_hashes == info->info_hashes() &&
            fromResume.have_pieces.size() == pieces) {
            params.have_pieces.resize(pieces, false);
            for (int piece = 0; piece < pieces; ++piece) {
                if (fromResume.have_pieces.get_bit(lt::piece_index_t(piece)) && listed(piece))
                    params.have_pieces.set_bit(lt::piece_index_t(piece));
            }
            known = true;
        }
    }
    if (!known && state.ranges.empty()) {
        params.have_pieces.resize(pieces, false);
        known = true;
    }
    if (known)
        params.flags |= lt::torrent_flags::no_verify_files;
    else if (stored && wasComplete)
        params.flags |= lt::torrent_flags::seed_mode; // each piece is checked when first asked for
    // Otherwise the stored bytes (an earlier plain download) are hashed
    // once, and only pieces that pass stay.
    params.ti = std::make_shared<lt::torrent_info>(*info);
    params.save_path = m_store.directory().string();
    // The engine names its own files: the metadata's name is never used.
    params.renamed_files[lt::file_index_t(0)] = key + ".stream";
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused | lt::torrent_flags::apply_ip_filter);
    // The content address is the web seed (whatever the metadata lists):
    // the engine asks no server it was not given.
    // A new stream starts with the web seed: no peer is known yet.
    if (!m_settings.sharing.peersOnly) {
        params.url_seeds = {stream->address()};
        entry.webSeed = true;
        entry.webSeedChanged = Clock::now();
    }
    params.ti->set_web_seeds({});
    entry.confirmAfterCheck = wasComplete && state.revalidating;
    entry.phase = Entry::Phase::Joining;
    entry.lastProgress = Clock::now();
    stream->setTransport(Stream::Transport::Swarm);
    m_session->async_add_torrent(std::move(params));
}

void Swarm::toHttp(Entry& entry, const char* why)
{
    if (m_log)
        std::fprintf(stderr, "kavimoreta: %s: plain HTTP (%s)\n", entry.stream->address().c_str(), why);
    const auto stream = entry.stream;
    if (m_settings.sharing.peersOnly) {
        fail(entry);
        return;
    }
    eraseEntry(stream->key());
    stream->setTransport(Stream::Transport::Http);
    if (m_events.toHttp)
        m_events.toHttp();
}

void Swarm::fail(Entry& entry)
{
    entry.stream->setFailed(true);
    if (entry.stream->revalidating())
        entry.stream->endRevalidation();
    if (entry.handle.is_valid()) {
        entry.phase = Entry::Phase::Leaving;
        m_session->remove_torrent(entry.handle);
        return;
    }
    eraseEntry(entry.stream->key());
}

void Swarm::eraseEntry(const std::string& key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    Entry& entry = *it->second;
    const auto forget = [this](CurlEasy& handle) {
        if (!handle)
            return;
        curl_multi_remove_handle(m_multi.get(), handle.get());
        m_fetchTags.erase(handle.get());
    };
    forget(entry.fetch);
    for (auto& [piece, handle] : entry.urgent)
        forget(handle);
    m_entries.erase(it);
}

void Swarm::leave(Entry& entry, const char* why)
{
    if (m_log)
        std::fprintf(stderr, "kavimoreta: %s: leaving the swarm (%s)\n", entry.stream->address().c_str(), why);
    if (entry.phase == Entry::Phase::Leaving)
        return;
    if (m_settings.sharing.peersOnly)
        return; // only peers count, and they may still bring it
    entry.thenHttp = true;
    entry.phase = Entry::Phase::Leaving;
    if (entry.handle.is_valid())
        m_session->remove_torrent(entry.handle);
    else
        toHttp(entry, why);
}

Swarm::Entry* Swarm::entryFor(const std::string& key)
{
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second.get();
}

void Swarm::handleAlerts()
{
    std::vector<lt::alert*> alerts;
    m_session->pop_alerts(&alerts);
    const auto entryOf = [this](const lt::torrent_handle& handle) -> Entry* {
        for (auto& [key, entry] : m_entries) {
            if (entry->handle == handle)
                return entry.get();
        }
        return nullptr;
    };
    for (lt::alert* alert : alerts) {
        if (auto* block = lt::alert_cast<lt::block_finished_alert>(alert)) {
            // Whose block it was, a web seed's or a peer's.
            Entry* entry = entryOf(block->handle);
            if (!entry || entry->pieceLength == 0 || entry->verifying.contains(static_cast<int>(block->piece_index)))
                continue; // the engine's own request for a player, counted when it came
            const std::uint64_t begin = static_cast<std::uint64_t>(static_cast<int>(block->piece_index)) * entry->pieceLength +
                                        static_cast<std::uint64_t>(block->block_index) * kBlock;
            const std::uint64_t bytes = begin < entry->length ? std::min<std::uint64_t>(kBlock, entry->length - begin) : 0;
            (fromWebSeed(*entry, block->pid) ? m_webSeedBlocks : m_peerBlocks) += bytes;
            continue;
        }
        if (m_log)
            std::fprintf(stderr, "kavimoreta: %s\n", alert->message().c_str());
        if (auto* added = lt::alert_cast<lt::add_torrent_alert>(alert)) {
            // The torrent is known by its content's hashes.
            const lt::info_hash_t hashes = added->handle.is_valid() ? added->handle.info_hashes()
                                           : added->params.ti      ? added->params.ti->info_hashes()
                                                                   : added->params.info_hashes;
            Entry* entry = nullptr;
            for (auto& [key, candidate] : m_entries) {
                if (candidate->phase == Entry::Phase::Joining && candidate->info &&
                    candidate->info->info_hashes() == hashes)
                    entry = candidate.get();
            }
            if (!entry)
                continue;
            if (added->error) {
                toHttp(*entry, "could not join");
                continue;
            }
            entry->handle = added->handle;
            entry->phase = Entry::Phase::Running;
            for (const std::string& peer : m_settings.sharing.peers) {
                const std::size_t colon = peer.rfind(':');
                lt::error_code error;
                const auto address = lt::make_address(peer.substr(0, colon), error);
                const int port = colon == std::string::npos ? 0 : std::atoi(peer.c_str() + colon + 1);
                if (!error && port > 0 && port < 65536)
                    entry->handle.connect_peer(lt::tcp::endpoint(address, static_cast<std::uint16_t>(port)));
            }
            // Without a check to wait for, the pieces it has are known now.
            if (const auto state = entry->handle.status().state;
                state != lt::torrent_status::checking_files && state != lt::torrent_status::checking_resume_data)
                syncPieces(*entry);
        } else if (auto* checked = lt::alert_cast<lt::torrent_checked_alert>(alert)) {
            if (Entry* entry = entryOf(checked->handle))
                syncPieces(*entry);
        } else if (auto* piece = lt::alert_cast<lt::piece_finished_alert>(alert)) {
            // The piece passed its hash check, but its bytes may still wait
            // in the storage's queue: the stream takes them from the piece
            // itself, so a reader never sees a byte the disk does not hold.
            Entry* entry = entryOf(piece->handle);
            if (!entry || !entry->checked)
                continue;
            const int index = static_cast<int>(piece->piece_index);
            auto fetched = entry->verifying.find(index);
            if (fetched == entry->verifying.end()) {
                entry->handle.read_piece(piece->piece_index);
                continue;
            }
            // The piece the engine fetched itself passed: its bytes are at hand.
            const std::uint64_t begin = static_cast<std::uint64_t>(index) * entry->pieceLength;
            if (entry->stream->storeVerified(begin, fetched->second.data(), fetched->second.size()))
                entry->unsaved += fetched->second.size();
            entry->verifying.erase(fetched);
            reportComplete(*entry);
        } else if (auto* read = lt::alert_cast<lt::read_piece_alert>(alert)) {
            Entry* entry = entryOf(read->handle);
            if (!entry || !entry->checked || read->error || !read->buffer || read->size <= 0)
                continue;
            const std::uint64_t begin = static_cast<std::uint64_t>(static_cast<int>(read->piece)) * entry->pieceLength;
            const std::uint64_t size = std::min<std::uint64_t>(static_cast<std::uint64_t>(read->size),
                                                               entry->length > begin ? entry->length - begin : 0);
            if (size == 0 || !entry->stream->storeVerified(begin, read->buffer.get(), static_cast<std::size_t>(size)))
                continue;
            entry->unsaved += size;
            reportComplete(*entry);
        } else if (auto* finished = lt::alert_cast<lt::torrent_finished_alert>(alert)) {
            // Every piece is there; once the storage has written them all,
            // the stream lists them (a lost piece report changes nothing).
            if (Entry* entry = entryOf(finished->handle); entry && entry->checked)
                entry->handle.flush_cache();
        } else if (auto* flushed = lt::alert_cast<lt::cache_flushed_alert>(alert)) {
            if (Entry* entry = entryOf(flushed->handle); entry && entry->checked)
                syncPieces(*entry);
        } else if (lt::alert_cast<lt::alerts_dropped_alert>(alert)) {
            // Piece reports may be lost: every torrent lists its pieces again
            // once what it has is written.
            for (auto& [key, entry] : m_entries) {
                if (entry->checked && entry->handle.is_valid())
                    entry->handle.flush_cache();
            }
        } else if (auto* saved = lt::alert_cast<lt::save_resume_data_alert>(alert)) {
            Entry* entry = entryOf(saved->handle);
            if (!entry)
                continue;
            entry->resumeAsked = false;
            const std::vector<char> bytes = lt::write_resume_data_buf(saved->params);
            m_store.saveFile(m_store.resumePath(entry->stream->key()), std::string_view(bytes.data(), bytes.size()));
            if (m_events.checkpoint)
                m_events.checkpoint(entry->stream);
        } else if (auto* failed = lt::alert_cast<lt::save_resume_data_failed_alert>(alert)) {
            if (Entry* entry = entryOf(failed->handle))
                entry->resumeAsked = false;
        } else if (auto* failedPiece = lt::alert_cast<lt::hash_failed_alert>(alert)) {
            ++m_hashFailures;
            if (Entry* entry = entryOf(failedPiece->handle)) {
                const int index = static_cast<int>(failedPiece->piece_index);
                if (entry->verifying.erase(index) > 0) {
                    // The content server's own bytes failed: its metadata
                    // is not of the content it serves (published apart), and
                    // the plain download takes the content as it is.
                    entry->urgentAfter[index] = Clock::now() + kUrgentRetry;
                    if (++entry->serverFailures >= 2)
                        leave(*entry, "the content differs from its metadata");
                }
            }
        } else if (lt::alert_cast<lt::peer_ban_alert>(alert)) {
            ++m_banned;
        } else if (lt::alert_cast<lt::torrent_error_alert>(alert) || lt::alert_cast<lt::file_error_alert>(alert)) {
            // The torrent cannot go on: the stream leaves for the HTTP loop.
            const auto& handle = static_cast<const lt::torrent_alert*>(alert)->handle;
            if (Entry* entry = entryOf(handle); entry && entry->phase != Entry::Phase::Leaving) {
                entry->thenHttp = true;
                entry->phase = Entry::Phase::Leaving;
                m_session->remove_torrent(entry->handle);
            }
        } else if (auto* removed = lt::alert_cast<lt::torrent_removed_alert>(alert)) {
            for (auto& [key, entry] : m_entries) {
                if (entry->phase != Entry::Phase::Leaving || entry->handle != removed->handle)
                    continue;
                entry->handle = lt::torrent_handle();
                m_uploadDoneRemoved += std::exchange(entry->uploaded, 0);
                if (!entry->replacement.empty()) {
                    entry->stream->reset();
                    entry->checked = false;
                    entry->info.reset();
                    join(*entry, std::exchange(entry->replacement, std::string()), false);
                } else if (entry->thenHttp && !entry->stream->failed()) {
                    // A stored stream goes to the HTTP loop, which asks the
                    // server whether it still stands.
                    const auto state = entry->stream->state();
                    if (state.complete && !state.validator.empty())
                        entry->stream->beginRevalidation(Clock::now() + m_settings.revalidationWait);
                    toHttp(*entry, "left the swarm");
                } else {
                    const std::string gone = key;
                    eraseEntry(gone);
                }
                break;
            }
        } else if (auto* listening = lt::alert_cast<lt::listen_succeeded_alert>(alert)) {
            if (listening->socket_type == lt::socket_type_t::tcp) {
                std::lock_guard lock(m_mutex);
                if (!m_port)
                    m_port = static_cast<std::uint16_t>(listening->port);
            }
        }
    }
}

bool Swarm::fromWebSeed(Entry& entry, const lt::peer_id& pid)
{
    const std::string id(pid.data(), pid.size());
    if (auto it = m_sources.find(id); it != m_sources.end())
        return it->second;
    // A connection seen for the first time: ask the torrent what it is.
    bool web = false;
    bool found = false;
    std::vector<lt::peer_info> peers;
    entry.handle.get_peer_info(peers);
    for (const lt::peer_info& peer : peers) {
        if (peer.pid == pid) {
            web = peer.connection_type == lt::peer_info::web_seed || peer.connection_type == lt::peer_info::http_seed;
            found = true;
            break;
        }
    }
    // Gone already: peers name their client as "-XXnnnn-", web seeds do not.
    if (!found)
        web = pid[0] != '-';
    if (m_sources.size() > 4096)
        m_sources.clear();
    m_sources.emplace(id, web);
    return web;
}

void Swarm::syncPieces(Entry& entry)
{
    if (!entry.handle.is_valid())
        return;
    const lt::torrent_status status = entry.handle.status(lt::torrent_handle::query_pieces);
    RangeSet verified;
    const int count = status.pieces.size();
    for (int index = 0; index < count;) {
        if (!status.pieces.get_bit(lt::piece_index_t(index))) {
            ++index;
            continue;
        }
        int last = index;
        while (last + 1 < count && status.pieces.get_bit(lt::piece_index_t(last + 1)))
            ++last;
        verified.add(static_cast<std::uint64_t>(index) * entry.pieceLength,
                     std::min(entry.length, static_cast<std::uint64_t>(last + 1) * entry.pieceLength));
        index = last + 1;
    }
    const bool first = !entry.checked;
    entry.checked = true;
    entry.stream->keepOnly(verified);
    if (first && entry.confirmAfterCheck) {
        entry.confirmAfterCheck = false;
        entry.stream->endRevalidation();
    }
    reportComplete(entry);
    // Readers may wait since before the check: their demand counts now.
    entry.seenDemand = 0;
    followDemand(entry);
}

void Swarm::reportComplete(Entry& entry)
{
    if (entry.stream->revalidating() || !entry.stream->tryComplete())
        return;
    if (!entry.stream->claimCompletionReport())
        return;
    checkpoint(entry, true);
    if (m_events.completed)
        m_events.completed(entry.stream);
}

void Swarm::followDemand(Entry& entry)
{
    if (entry.phase != Entry::Phase::Running || !entry.checked || !entry.handle.is_valid() ||
        entry.stream->demandSerial() == entry.seenDemand)
        return;
    const Stream::State state = entry.stream->state();
    entry.seenDemand = state.demandSerial;
    entry.handle.clear_piece_deadlines();
    if (!state.demand || state.ranges.contains(*state.demand) || *state.demand >= entry.length)
        return;
    // The pieces a player waits for come first, in order; the rest come in
    // the swarm's own order.
    const int pieces = entry.info->num_pieces();
    const int first = static_cast<int>(*state.demand / entry.pieceLength);
    const int window =
        static_cast<int>(std::max<std::uint64_t>(2, m_settings.sharing.deadlineWindowBytes / entry.pieceLength));
    for (int i = 0, piece = first; i < window && piece < pieces; ++i, ++piece) {
        if (!entry.handle.have_piece(lt::piece_index_t(piece)))
            entry.handle.set_piece_deadline(lt::piece_index_t(piece), 100 * i);
    }
    // A reader at the start or after a seek (nothing just before it) gets
    // its piece from the server at once, whoever else has it: two pieces are
    // cheap, and a peer may answer late. One that has caught up with the
    // download waits for the swarm, which all the clients reading along share.
    if (first == 0 || !entry.handle.have_piece(lt::piece_index_t(first - 1)))
        fetchUrgent(entry, first);
}

void Swarm::fetchUrgent(Entry& entry, int first)
{
    // A player waits for this piece (at the start, after a seek, after a
    // long wait): the engine asks the content server for exactly this piece
    // and the next at once, rather than waiting for the web seed's turn or a
    // peer's answer; the swarm checks their hashes like any other piece.
    if (m_settings.sharing.peersOnly || !entry.handle.is_valid())
        return;
    const auto now = Clock::now();
    const int pieces = entry.info->num_pieces();
    for (int piece = first; piece < std::min(pieces, first + 2); ++piece) {
        if (entry.urgent.contains(piece) || entry.verifying.contains(piece) ||
            entry.handle.have_piece(lt::piece_index_t(piece)))
            continue;
        if (auto after = entry.urgentAfter.find(piece); after != entry.urgentAfter.end() && now < after->second)
            continue;
        const std::uint64_t begin = static_cast<std::uint64_t>(piece) * entry.pieceLength;
        const std::uint64_t end = std::min(entry.length, begin + entry.pieceLength);
        auto& body = entry.urgentBodies[piece];
        body = {std::string(), end - begin};
        body.first.reserve(end - begin);
        CurlEasy handle = request(entry.stream->address(), body);
        CURL* h = handle.get();
        const std::string range = std::to_string(begin) + "-" + std::to_string(end - 1);
        bool ok = h != nullptr;
        ok = ok && curl_easy_setopt(h, CURLOPT_RANGE, range.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 10L) == CURLE_OK;
        ok = ok && curl_multi_add_handle(m_multi.get(), h) == CURLM_OK;
        if (!ok) {
            entry.urgentBodies.erase(piece);
            entry.urgentAfter[piece] = now + kUrgentRetry;
            continue;
        }
        m_fetchTags[h] = {entry.stream->key(), piece};
        entry.urgent.emplace(piece, std::move(handle));
    }
}

void Swarm::pieceFetched(Entry& entry, int piece, bool ok, long status)
{
    entry.urgent.erase(piece);
    auto body = entry.urgentBodies.find(piece);
    if (body == entry.urgentBodies.end())
        return;
    std::string bytes = std::move(body->second.first);
    const std::uint64_t expected = body->second.second;
    entry.urgentBodies.erase(body);
    if (status == 200 && expected != entry.length) {
        // The server sends whole files only: neither its web seed nor a
        // piece of it can be had, and the plain download takes over.
        leave(entry, "the content server ignores ranges");
        return;
    }
    if (!ok || bytes.size() != expected) {
        entry.urgentAfter[piece] = Clock::now() + kUrgentRetry;
        return;
    }
    m_webSeedBlocks += bytes.size();
    if (!entry.handle.is_valid() || entry.handle.have_piece(lt::piece_index_t(piece)))
        return; // a peer was quicker
    entry.handle.add_piece(lt::piece_index_t(piece), std::vector<char>(bytes.begin(), bytes.end()));
    entry.verifying.emplace(piece, std::move(bytes));
}

void Swarm::tick(Clock::time_point now)
{
    std::uint64_t uploaded = 0;
    std::vector<Entry*> stalled;
    for (auto& [key, entry] : m_entries) {
        if (entry->phase != Entry::Phase::Running || !entry->handle.is_valid())
            continue;
        const lt::torrent_status status = entry->handle.status(lt::torrent_handle::query_pieces);
        entry->uploaded = static_cast<std::uint64_t>(std::max<std::int64_t>(0, status.total_payload_upload));
        uploaded += entry->uploaded;
        std::vector<lt::peer_info> peers;
        entry->handle.get_peer_info(peers);
        // Whether peers hold pieces this client lacks, and the piece a
        // player waits for.
        bool peersHaveMore = false;
        bool peersHaveWaited = false;
        const auto state = entry->stream->state();
        const int waited = state.demand && !state.ranges.contains(*state.demand) && entry->pieceLength > 0
                               ? static_cast<int>(*state.demand / entry->pieceLength)
                               : -1;
        for (const lt::peer_info& peer : peers) {
            if (peer.connection_type == lt::peer_info::standard_bittorrent) {
                const int count = std::min(peer.pieces.size(), status.pieces.size());
                for (int piece = 0; piece < count && !peersHaveMore; ++piece)
                    peersHaveMore = peer.pieces.get_bit(lt::piece_index_t(piece)) &&
                                    !status.pieces.get_bit(lt::piece_index_t(piece));
                peersHaveWaited = peersHaveWaited || (waited >= 0 && waited < count && peer.pieces.get_bit(lt::piece_index_t(waited)));
            }
        }
        checkpoint(*entry, false);
        steerWebSeed(*entry, state, now, peersHaveMore, peersHaveWaited, status.is_seeding);
        if (waited >= 0 && entry->waitingSince && now - *entry->waitingSince >= kStarvingAlone)
            fetchUrgent(*entry, waited);
        if (m_settings.sharing.peersOnly && entry->checked && !entry->stream->complete()) {
            const auto done = static_cast<std::uint64_t>(std::max<std::int64_t>(0, status.total_wanted_done));
            if (done != entry->lastDone) {
                entry->lastDone = done;
                entry->lastProgress = now;
            } else if (now - entry->lastProgress > m_settings.sharing.peersOnlyStall) {
                stalled.push_back(entry.get());
            }
        }
    }
    for (Entry* entry : stalled)
        fail(*entry);
    std::lock_guard lock(m_mutex);
    m_stats.webSeedBytes = m_webSeedBlocks;
    m_stats.peerBytes = m_peerBlocks;
    m_stats.uploadedBytes = uploaded + m_uploadDoneRemoved;
    m_stats.bannedPeers = m_banned;
    m_stats.hashFailures = m_hashFailures;
}

void Swarm::steerWebSeed(Entry& entry, const Stream::State& state, Clock::time_point now, bool peersHaveMore,
                         bool peersHaveWaited, bool complete)
{
    if (m_settings.sharing.peersOnly || !entry.checked)
        return;
    // The server is asked for what peers cannot bring: pieces none of them
    // has (above all the one a player waits for), and pieces a player has
    // been waiting for too long. Peers bring the rest, so that many clients
    // do not each pull a whole copy.
    const bool waiting = state.demand && !state.ranges.contains(*state.demand);
    if (!waiting)
        entry.waitingSince.reset();
    else if (!entry.waitingSince || state.demandSerial != entry.waitingSerial)
        entry.waitingSince = now, entry.waitingSerial = state.demandSerial;
    const bool starving = entry.waitingSince && (now - *entry.waitingSince >= kStarving || !peersHaveWaited);
    const bool want = !complete && (starving || !peersHaveMore);
    if (want == entry.webSeed || (now - entry.webSeedChanged < kWebSeedHold && !starving))
        return;
    entry.webSeed = want;
    entry.webSeedChanged = now;
    if (want)
        entry.handle.add_url_seed(entry.stream->address());
    else
        entry.handle.remove_url_seed(entry.stream->address());
}

void Swarm::checkpoint(Entry& entry, bool force)
{
    if (entry.resumeAsked || !entry.handle.is_valid())
        return;
    const auto now = Clock::now();
    const bool due = (entry.unsaved >= m_settings.checkpointBytes && now - entry.lastCheckpoint >= m_settings.checkpointSpacing) ||
                     (entry.unsaved > 0 && now - entry.lastCheckpoint >= m_settings.checkpointInterval);
    if (!force && !due)
        return;
    entry.unsaved = 0;
    entry.lastCheckpoint = now;
    // The record follows the resume data, which libtorrent writes after
    // flushing the pieces it lists.
    entry.resumeAsked = true;
    entry.handle.save_resume_data(lt::torrent_handle::flush_disk_cache);
}

void Swarm::saveResumeAll(std::chrono::milliseconds wait)
{
    if (!m_session)
        return;
    int asked = 0;
    for (auto& [key, entry] : m_entries) {
        if (entry->phase == Entry::Phase::Running && entry->handle.is_valid() && entry->checked) {
            entry->handle.save_resume_data(lt::torrent_handle::flush_disk_cache);
            entry->resumeAsked = true;
            ++asked;
        }
    }
    const auto until = Clock::now() + wait;
    while (asked > 0 && Clock::now() < until) {
        m_session->wait_for_alert(std::chrono::duration_cast<lt::time_duration>(until - Clock::now()));
        handleAlerts();
        asked = 0;
        for (auto& [key, entry] : m_entries)
            asked += entry->resumeAsked ? 1 : 0;
    }
}

} // namespace kavimo::engine
