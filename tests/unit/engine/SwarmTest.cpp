// Programmes shared between clients: the engine joins the swarm when the
// content server publishes a programme's torrent metadata beside it, takes
// pieces from the web seed and from other clients, and hands the player only
// pieces that passed their hash check. Engines here run in this process and
// find each other by address; libtorrent sessions stand in for other
// clients, honest or lying.
#include "ContentServer.h"
#include "EngineTestSupport.h"
#include "StreamStore.h"
#include "Swarm.h"

#include <gtest/gtest.h>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <fstream>

using namespace kavimo::test;
using kavimo::engine::Engine;
using kavimo::engine::EngineSettings;
using kavimo::engine::StreamStore;
using kavimo::engine::Swarm;
namespace fs = std::filesystem;
namespace lt = libtorrent;

namespace {

// Piece size of all metadata built here. The resume test's tolerance is 8 of these, 512 KiB.
constexpr int kPiece = 64 * 1024;

// Creates the parent folders first, so callers may name files in folders that don't exist yet.
// Truncates, so a second write, like the liar's, replaces the whole content.
void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Torrent metadata of the files (name, bytes) as publish writes it: v1 and
// v2, pieces of kPiece bytes.
std::string metadataOf(const std::vector<std::pair<std::string, std::string>>& files, const fs::path& scratch)
{
    // set_piece_hashes reads each file from disk under root by its path in the storage. Every file
    // is therefore written under scratch before hashing, at that same relative path.
    lt::file_storage storage;
    fs::path root = scratch;
    // A single file sits directly under root by its own name. Several files go under "folder/",
    // which is the layout refuseMetadata is shown refusing.
    if (files.size() == 1) {
        writeFile(scratch / files[0].first, files[0].second);
        storage.add_file(files[0].first, static_cast<std::int64_t>(files[0].second.size()));
    } else {
        for (const auto& [name, bytes] : files) {
            writeFile(scratch / "folder" / name, bytes);
            storage.add_file("folder/" + name, static_cast<std::int64_t>(bytes.size()));
        }
    }
    lt::create_torrent torrent(storage, kPiece);
    lt::set_piece_hashes(torrent, root.string());
    std::string out;
    // The generated entry is bencoded into out. That string is what the content server publishes
    // beside the programme as its ".torrent".
    lt::bencode(std::back_inserter(out), torrent.generate());
    return out;
}

// Another client on this machine: a libtorrent session seeding the
// programme, or serving bytes that are not the programme's (a liar).
class OtherClient {
public:
    // Loopback only, on a port the OS picks. DHT and local discovery are off, so this session
    // meets peers only through explicit connections. Several connections per IP are allowed
    // because every client here is on 127.0.0.1. The alert mask is 0 because nothing polls alerts.
    OtherClient(const fs::path& folder, const std::string& metadata, const std::string& bytes, bool lying)
    {
        lt::settings_pack pack;
        pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
        pack.set_bool(lt::settings_pack::enable_dht, false);
        pack.set_bool(lt::settings_pack::enable_lsd, false);
        pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
        pack.set_int(lt::settings_pack::alert_mask, 0);
        lt::session_params params(std::move(pack));
        params.disk_io_constructor = lt::posix_disk_io_constructor;
        m_session = std::make_unique<lt::session>(std::move(params));
        lt::add_torrent_params torrent;
        // The session parses the metadata from its bencoded bytes. That metadata describes a
        // single file, whose path comes from index 0.
        torrent.ti = std::make_shared<lt::torrent_info>(lt::span<char const>(metadata.data(), static_cast<long>(metadata.size())),
                                                        lt::from_span);
        // The bytes are written where save_path plus that path points, before the torrent is
        // added. This lets the initial check find every piece present.
        const fs::path file = folder / torrent.ti->files().file_path(lt::file_index_t(0));
        writeFile(file, bytes);
        torrent.save_path = folder.string();
        m_handle = m_session->add_torrent(std::move(torrent));
        // ready is false if no seeding status appears within 10s. The constructor still returns,
        // so every caller asserts ready.
        ready = waitUntil([&] { return m_handle.status().is_seeding; }, 10s);
        if (lying) {
            // Checked as a seed, then every byte on disk changes: the bytes
            // it sends fail their pieces' hashes.
            std::string bad = bytes;
            // Complementing each byte changes all of them. The check has already passed, so the
            // session offers every piece, and every piece fails the receiver's hash.
            for (char& c : bad)
                c = static_cast<char>(~c);
            writeFile(file, bad);
        }
    }
    // The session listens on port 0, so listen_port reports the port the OS chose.
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(m_session->listen_port()); }
    void connectTo(std::uint16_t port) const
    {
        // Dials the engine itself. Used when the engine's own peer list doesn't name this client.
        m_handle.connect_peer(lt::tcp::endpoint(lt::make_address("127.0.0.1"), port));
    }
    bool ready = false;

private:
    std::unique_ptr<lt::session> m_session;
    lt::torrent_handle m_handle;
};

class SwarmEngine : public ::testing::Test {
protected:
    static constexpr const char* kPath = "/1/40509B3B834A12F2.flv";

    // Random bytes from seed, their metadata, and both resources on the server. The content gets
    // an etag; the metadata is published at kPath plus ".torrent". Each seed hashes in its own
    // scratch subfolder, so repeated publishes never overwrite each other's files.
    void publish(std::size_t size, unsigned seed)
    {
        m_bytes = randomBytes(size, seed);
        m_metadata = metadataOf({{"40509B3B834A12F2.flv", *m_bytes}}, m_scratch.path() / std::to_string(seed));
        Resource content;
        content.body = m_bytes;
        content.etag = "\"v1\"";
        m_server.put(kPath, content);
        Resource metadata;
        metadata.body = std::make_shared<const std::string>(m_metadata);
        m_server.put(std::string(kPath) + ".torrent", metadata);
    }
    // The content (not its metadata) at bytesPerSecond.
    void serveSlowly(std::uint64_t bytesPerSecond)
    {
        Resource slow;
        slow.body = m_bytes;
        slow.bytesPerSecond = bytesPerSecond;
        m_server.put(kPath, slow);
    }
    EngineSettings settings(const fs::path& folder) const
    {
        EngineSettings settings = fastSettings(folder);
        settings.sharing.enabled = true;
        settings.sharing.uploadBytesPerSecond = 0;
        return settings;
    }
    std::string address() const { return m_server.url(kPath); }
    // Counts only answers for the content path. Metadata requests go to the ".torrent" path and
    // are not counted.
    int contentAnswers() const { return m_server.answers(kPath); }

    TempDir m_first;
    TempDir m_second;
    TempDir m_scratch;
    ContentServer m_server;
    std::shared_ptr<const std::string> m_bytes;
    std::string m_metadata;
};

} // namespace

TEST(SwarmSettings, TheSettingsFileSetsSharing)
{
    struct Case {
        const char* text;
        bool enabled;
        int port;
        std::uint32_t upload;
        int connections;
        bool warned;
    };
    const EngineSettings defaults;
    const auto& d = defaults.sharing;
    // The empty text keeps all defaults with no warning. Sections and keys match in any case, CRLF
    // endings and "; comment" tails are accepted, and "no" reads as false. upload_kib is in KiB,
    // so 64 becomes 65536 bytes per second. Port 70000, 1 connection, a negative upload, an
    // unparseable bool, an unknown key and a line without '=' each leave the default and produce a
    // warning.
    const Case cases[] = {
        {"", d.enabled, d.listenPort, d.uploadBytesPerSecond, d.connections, false},
        {"[sharing]\nenabled=false\nlisten_port=6881\nupload_kib=0\nconnections=20\n", false, 6881, 0, 20, false},
        {"[Sharing]\r\nEnabled = no ; comment\r\nUPLOAD_KIB=64\r\n", false, d.listenPort, 64 * 1024, d.connections, false},
        // Other sections are not the engine's; values out of range keep the default.
        {"[other]\nenabled=false\n[sharing]\nlisten_port=70000\nconnections=1\nupload_kib=-5\n", d.enabled, d.listenPort,
         d.uploadBytesPerSecond, d.connections, true},
        {"[sharing]\nenabled=maybe\nspeed=9\nno equals sign\n", d.enabled, d.listenPort, d.uploadBytesPerSecond,
         d.connections, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EngineSettings settings;
        std::string warnings;
        // Only whether anything was written to warnings is checked, not its wording.
        settings.applySettingsText(c.text, &warnings);
        EXPECT_EQ(settings.sharing.enabled, c.enabled);
        EXPECT_EQ(settings.sharing.listenPort, c.port);
        EXPECT_EQ(settings.sharing.uploadBytesPerSecond, c.upload);
        EXPECT_EQ(settings.sharing.connections, c.connections);
        EXPECT_EQ(!warnings.empty(), c.warned) << warnings;
    }
    TempDir dir;
    writeFile(dir.path() / "kavimoreta.ini", "[sharing]\nenabled=0\n");
    // "0" disables sharing. A file that doesn't exist gives the defaults, in which sharing is on.
    EXPECT_FALSE(EngineSettings::load(dir.path() / "kavimoreta.ini").sharing.enabled);
    EXPECT_TRUE(EngineSettings::load(dir.path() / "missing.ini").sharing.enabled);
}

TEST(SwarmMetadata, OnlyMetadataOfOneFileWithContentIsJoined)
{
    TempDir scratch;
    const std::string one = metadataOf({{"a.flv", *randomBytes(100000, 1)}}, scratch.path() / "one");
    const std::string two = metadataOf({{"a.flv", "abc"}, {"b.flv", *randomBytes(70000, 2)}}, scratch.path() / "two");
    struct Case {
        std::string name;
        std::string bytes;
        bool joined;
    };
    // refuseMetadata returns a value when it refuses and none when it accepts. Only metadata of
    // exactly one file, with content, is accepted. Empty, cut-short, non-dictionary and 5000-deep
    // nested input must all be refused.
    const Case cases[] = {
        {"one file", one, true},
        {"two files", two, false},
        {"empty", "", false},
        {"not bencoded", "<html>404</html>", false},
        {"cut short", one.substr(0, one.size() / 2), false},
        {"a list", "l4:spame", false},
        {"deep nesting", std::string(5000, 'l') + std::string(5000, 'e'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!Swarm::refuseMetadata(c.bytes).has_value(), c.joined);
    }
}

TEST_F(SwarmEngine, APublishedProgrammeComesFromTheSwarmVerified)
{
    // 716923 bytes make 11 pieces: 10 full ones of 65536, plus a short last piece of 61563 bytes.
    publish(700 * 1024 + 123, 3);
    CompletionLog log;
    Engine engine(settings(m_first.path()), log.callbacks());
    ASSERT_TRUE(engine.start());
    const auto registered = registerAddress(engine, address());
    const HttpAnswer answer = httpGet(registered.playAddress);
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body == *m_bytes);
    // The completion callback must fire exactly once. The ".resume" file is awaited next, before
    // stopping.
    ASSERT_TRUE(waitUntil([&] { return log.count(registered.stream) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(m_first.path() / (StreamStore::keyFor(address()) + ".resume")); }));
    engine.stop();
    const auto traffic = engine.traffic();
    EXPECT_TRUE(traffic.sharing);
    // When the swarm is joined, the plain HTTP path carries nothing. The content still comes from
    // the server, but it is counted as web seed bytes.
    EXPECT_EQ(traffic.httpBytes, 0U);
    // All of it from the content server (the first pieces may have come
    // both as the player's own request and from the web seed).
    EXPECT_GE(traffic.swarm.webSeedBytes, m_bytes->size());
    EXPECT_EQ(traffic.swarm.peerBytes, 0U);
    EXPECT_EQ(log.count(registered.stream), 1);
    const std::string key = StreamStore::keyFor(address());
    EXPECT_TRUE(fs::exists(m_first.path() / (key + ".torrent")));
    EXPECT_EQ(fs::file_size(m_first.path() / (key + ".stream")), m_bytes->size());
}

TEST_F(SwarmEngine, WithoutUsableMetadataTheDownloadIsPlainHttp)
{
    TempDir scratch;
    const std::string twoFiles = metadataOf({{"a", "abc"}, {"b", "defg"}}, scratch.path());
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    // Metadata that is absent (404), not usable bencode, or of two files. Each must fall back to
    // plain HTTP.
    const Case cases[] = {{"missing", 404, ""}, {"garbage", 200, "d4:infoi3ee"}, {"two files", 200, twoFiles}};
    unsigned seed = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        // Each case gets a new seed and a new folder. No case can then reuse bytes or a store left
        // by the one before.
        publish(300000, ++seed);
        Resource metadata;
        metadata.body = std::make_shared<const std::string>(c.body);
        // Only the "missing" case answers with a status; the others serve their body with 200.
        metadata.failStatus = c.status == 200 ? 0 : c.status;
        metadata.failCount = c.status == 200 ? 0 : -1;
        m_server.put(std::string(kPath) + ".torrent", metadata);
        Engine engine(settings(folder.path()), {});
        ASSERT_TRUE(engine.start());
        const auto registered = registerAddress(engine, address());
        EXPECT_TRUE(httpGet(registered.playAddress).body == *m_bytes);
        engine.stop();
        EXPECT_GE(engine.traffic().httpBytes, m_bytes->size());
        // Nothing from the web seed or from peers, and no ".torrent" kept in the store.
        EXPECT_EQ(engine.traffic().swarm.webSeedBytes + engine.traffic().swarm.peerBytes, 0U);
        EXPECT_FALSE(fs::exists(folder.path() / (StreamStore::keyFor(address()) + ".torrent")));
    }
}

TEST_F(SwarmEngine, AContentServerThatCannotFeedTheSwarmGetsThePlainDownload)
{
    struct Case {
        const char* name;
        bool ranges;
        bool otherBytes; // the metadata describes other bytes than the server sends
    };
    // In "whole files only" the server ignores ranges, so the web seed can't fetch single pieces.
    // In "metadata of other bytes" the pieces the server sends fail the published hashes.
    const Case cases[] = {{"whole files only", false, false}, {"metadata of other bytes", true, true}};
    unsigned seed = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        // 3 MiB is 48 pieces.
        publish(3 * 1024 * 1024, ++seed); // more than one request of the web seed
        Resource content;
        content.body = c.otherBytes ? randomBytes(m_bytes->size(), seed + 100) : m_bytes;
        content.ranges = c.ranges;
        m_server.put(kPath, content);
        Engine engine(settings(folder.path()), {});
        ASSERT_TRUE(engine.start());
        const auto registered = registerAddress(engine, address());
        // The server's content, as a plain download brings it.
        EXPECT_TRUE(httpGet(registered.playAddress, {}, 30s).body == *content.body);
        engine.stop();
        EXPECT_GE(engine.traffic().httpBytes, m_bytes->size());
    }
}

TEST_F(SwarmEngine, AStoppedDownloadResumesWithoutFetchingItsPiecesAgain)
{
    publish(3 * 1024 * 1024, 4);
    // At 1 MiB/s the 3 MiB take about three seconds. That leaves time to stop at 40%.
    serveSlowly(1024 * 1024);
    std::uint64_t kept = 0;
    {
        Engine engine(settings(m_first.path()), {});
        ASSERT_TRUE(engine.start());
        const auto registered = registerAddress(engine, address());
        // progress is empty until the stream is known; the wait treats that as not yet.
        ASSERT_TRUE(waitUntil([&] {
            const auto progress = engine.progress(registered.stream);
            return progress && progress->percent >= 40;
        }));
        engine.stop();
        kept = engine.traffic().swarm.webSeedBytes;
    }
    ASSERT_GT(kept, 0U);
    Engine engine(settings(m_first.path()), {});
    ASSERT_TRUE(engine.start());
    const auto registered = registerAddress(engine, address());
    EXPECT_TRUE(httpGet(registered.playAddress, {}, 30s).body == *m_bytes);
    engine.stop();
    // The second run fetched what the first did not have, give or take the
    // pieces in flight when it stopped.
    EXPECT_LE(engine.traffic().swarm.webSeedBytes, m_bytes->size() - kept + 8 * kPiece);
}

TEST_F(SwarmEngine, PeersOnlyTakesTheProgrammeFromAnotherClient)
{
    publish(900 * 1024, 5);
    Engine seeder(settings(m_first.path()), {});
    ASSERT_TRUE(seeder.start());
    // The seeder plays the whole programme first, so its store holds every piece before the second
    // engine asks.
    EXPECT_TRUE(httpGet(registerAddress(seeder, address()).playAddress).body == *m_bytes);
    ASSERT_TRUE(waitUntil([&] { return seeder.traffic().listenPort.has_value(); }));
    const int answersBefore = contentAnswers();

    auto onlyPeers = settings(m_second.path());
    onlyPeers.sharing.peersOnly = true;
    // peersOnly with one explicit peer: the seeder's listening port, on loopback.
    onlyPeers.sharing.peers = {"127.0.0.1:" + std::to_string(*seeder.traffic().listenPort)};
    Engine engine(onlyPeers, {});
    ASSERT_TRUE(engine.start());
    EXPECT_TRUE(httpGet(registerAddress(engine, address()).playAddress, {}, 30s).body == *m_bytes);
    engine.stop();
    // Exactly the programme's size, all of it from the peer.
    EXPECT_EQ(engine.traffic().swarm.peerBytes, m_bytes->size());
    EXPECT_EQ(engine.traffic().swarm.webSeedBytes, 0U);
    EXPECT_EQ(engine.traffic().httpBytes, 0U);
    // The content path got no new answer; only the ".torrent" path was asked.
    EXPECT_EQ(contentAnswers(), answersBefore); // only the metadata was asked for
}

TEST_F(SwarmEngine, AStoredProgrammeIsOfferedAtTheNextStart)
{
    publish(500 * 1024, 6);
    {
        Engine first(settings(m_first.path()), {});
        ASSERT_TRUE(first.start());
        EXPECT_TRUE(httpGet(registerAddress(first, address()).playAddress).body == *m_bytes);
        // Waiting for ".resume" before the scope ends makes sure the store is complete on disk
        // when this engine is destroyed.
        ASSERT_TRUE(waitUntil([&] { return fs::exists(m_first.path() / (StreamStore::keyFor(address()) + ".resume")); }));
    }
    // The client starts again and plays nothing: its store is offered.
    Engine restarted(settings(m_first.path()), {});
    // This engine registers no address. Anything it uploads comes from the store it found at
    // start.
    ASSERT_TRUE(restarted.start());
    ASSERT_TRUE(waitUntil([&] { return restarted.traffic().listenPort.has_value(); }));
    auto onlyPeers = settings(m_second.path());
    onlyPeers.sharing.peersOnly = true;
    onlyPeers.sharing.peers = {"127.0.0.1:" + std::to_string(*restarted.traffic().listenPort)};
    Engine engine(onlyPeers, {});
    ASSERT_TRUE(engine.start());
    EXPECT_TRUE(httpGet(registerAddress(engine, address()).playAddress, {}, 30s).body == *m_bytes);
    // What it got, it got from the restarted client (and any other client
    // on this network seeding the same bytes).
    ASSERT_TRUE(waitUntil([&] { return restarted.traffic().swarm.uploadedBytes > 0; }));
}

TEST_F(SwarmEngine, ALyingPeerIsBannedAndItsPiecesComeAgainFromAnHonestOne)
{
    publish(600 * 1024, 7);
    // Each other client seeds from its own scratch subfolder.
    OtherClient liar(m_scratch.path() / "liar", m_metadata, *m_bytes, true);
    ASSERT_TRUE(liar.ready);
    auto onlyPeers = settings(m_first.path());
    onlyPeers.sharing.peersOnly = true;
    onlyPeers.sharing.peers = {liar.endpoint()};
    Engine engine(onlyPeers, {});
    ASSERT_TRUE(engine.start());
    const auto registered = registerAddress(engine, address());
    std::string body;
    // httpGet blocks until the whole body arrives, which needs the honest client started later. So
    // it runs on its own thread.
    std::thread player([&] { body = httpGet(registered.playAddress, {}, 30s).body; });
    ASSERT_TRUE(waitUntil([&] { return engine.traffic().swarm.bannedPeers >= 1; }, 20s));
    // Nothing of the liar's reached the stream.
    EXPECT_EQ(engine.progress(registered.stream)->downloaded, 0U);
    OtherClient honest(m_scratch.path() / "honest", m_metadata, *m_bytes, false);
    ASSERT_TRUE(honest.ready);
    // The engine's peer list names only the liar, so the honest client dials the engine's
    // listening port instead.
    honest.connectTo(*engine.traffic().listenPort);
    player.join();
    EXPECT_TRUE(body == *m_bytes);
    EXPECT_GE(engine.traffic().swarm.hashFailures, 1);
}

TEST_F(SwarmEngine, ASeekIsServedBeforeTheBytesBeforeIt)
{
    publish(8 * 1024 * 1024, 8);
    serveSlowly(512 * 1024);
    Engine engine(settings(m_first.path()), {});
    ASSERT_TRUE(engine.start());
    const auto registered = registerAddress(engine, address());
    // Example: 8 MiB / 2 + 1000 = 4195304. The range ends at 4205303, so all 10000 bytes lie in
    // piece 64 (4194304 to 4259839).
    const std::uint64_t middle = m_bytes->size() / 2 + 1000;
    const HttpAnswer answer =
        httpGet(registered.playAddress, {"Range: bytes=" + std::to_string(middle) + "-" + std::to_string(middle + 9999)}, 30s);
    // 206 because the request carries a Range header.
    EXPECT_EQ(answer.status, 206);
    EXPECT_TRUE(answer.body == m_bytes->substr(middle, 10000));
    // The player's piece came first: nearly all of the bytes before it are
    // still to come (in the swarm's own order it would come at a random
    // point of the download).
    const auto progress = engine.progress(registered.stream);
    ASSERT_TRUE(progress);
    // Less than 2 MiB fetched, while the seek point is past 4 MiB.
    EXPECT_LT(progress->downloaded, m_bytes->size() / 4);
}
