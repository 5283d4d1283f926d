// Two running clients share one stream folder under a small cap: each plays
// programmes while the other's evictions run. Whatever the interleaving, a
// player gets the programme's bytes, and every record in the folder has its
// data file and lists only bytes that are the programme's own.
#include "ContentServer.h"
#include "EngineTestSupport.h"
#include "StreamMeta.h"
#include "StreamStore.h"

#include <algorithm>
#include <barrier>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <thread>

using namespace kavimo::test;
using kavimo::engine::Engine;
using kavimo::engine::StreamMeta;
using kavimo::engine::StreamStore;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every record names a programme, has its data file, and lists only bytes
// equal to the programme's.
void expectConsistentFolder(const fs::path& folder, const std::map<std::string, std::shared_ptr<const std::string>>& bodies,
                            int round)
{
    for (const auto& item : fs::directory_iterator(folder)) {
        if (item.path().extension() != ".meta")
            continue;
        const auto meta = StreamMeta::parse(readFile(item.path()));
        ASSERT_TRUE(meta) << "round " << round << ": unreadable record " << item.path();
        const auto body = bodies.find(meta->address);
        ASSERT_NE(body, bodies.end()) << meta->address;
        fs::path data = item.path();
        data.replace_extension(".stream");
        ASSERT_TRUE(fs::exists(data)) << "round " << round << ": record without data for " << meta->address;
        const std::string bytes = readFile(data);
        if (meta->complete) {
            EXPECT_EQ(bytes.size(), body->second->size()) << "round " << round << ": " << meta->address;
        }
        const auto& ranges = meta->ranges;
        for (auto first = ranges.nextPresent(0); first != ranges.npos; first = ranges.nextPresent(ranges.contiguousEnd(first))) {
            const auto end = ranges.contiguousEnd(first);
            ASSERT_LE(end, bytes.size()) << "round " << round << ": " << meta->address;
            EXPECT_TRUE(bytes.compare(first, end - first, *body->second, first, end - first) == 0)
                << "round " << round << ": " << meta->address << " bytes " << first << "-" << end;
        }
    }
}

TEST(StoreSharing, TwoClientsPlayAndEvictInOneFolder)
{
    TempDir dir;
    ContentServer server;
    std::map<std::string, std::shared_ptr<const std::string>> bodies;
    std::vector<std::string> addresses;
    for (int i = 0; i < 6; ++i) {
        Resource resource;
        resource.body = randomBytes(60000 + 13000 * static_cast<std::size_t>(i), 100 + static_cast<unsigned>(i));
        // Half of them without a validator, so that resuming relies on the
        // bytes alone.
        if (i % 2 == 0)
            resource.etag = "\"p" + std::to_string(i) + "\"";
        const std::string path = "/" + std::to_string(i) + "/SHARED.flv";
        server.put(path, resource);
        addresses.push_back(server.url(path));
        bodies[addresses.back()] = resource.body;
    }
    // The gap between opening a file and locking it is where the other
    // client's eviction strikes; widen it so that it is hit.
    StreamStore::setLockGapHook([](const fs::path&) { std::this_thread::sleep_for(1ms); });

    constexpr int kRounds = 8;
    std::barrier checkpoint(2, [&, round = 0]() mutable noexcept {
        expectConsistentFolder(dir.path(), bodies, round++);
    });
    auto client = [&](unsigned seed) {
        std::mt19937 random(seed);
        auto settings = fastSettings(dir.path());
        settings.storeLimitBytes = 200000; // about two programmes
        for (int round = 0; round < kRounds; ++round) {
            {
                Engine engine(settings, {});
                EXPECT_TRUE(engine.start());
                std::vector<std::string> order = addresses;
                std::shuffle(order.begin(), order.end(), random);
                order.resize(3);
                for (const std::string& address : order) {
                    const auto registered = registerAddress(engine, address);
                    const HttpAnswer answer = httpGet(registered.playAddress);
                    EXPECT_EQ(answer.status, 200) << address;
                    EXPECT_TRUE(answer.body == *bodies[address]) << "round " << round << ": " << address;
                }
                engine.stop();
            }
            checkpoint.arrive_and_wait();
        }
    };
    std::thread first(client, 1u);
    std::thread second(client, 2u);
    first.join();
    second.join();
    StreamStore::setLockGapHook({});
}

} // namespace
