#pragma once

#include "Engine.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kavimo::test {

using namespace std::chrono_literals;

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::shared_ptr<const std::string> randomBytes(std::size_t size, unsigned seed);
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);

struct HttpAnswer {
    long status = 0; // 0: no answer
    std::string body;
    std::string headers;
    std::string header(const std::string& name) const;
};
// A GET with libcurl; extra headers replace curl's own (e.g. "Host: x").
HttpAnswer httpGet(const std::string& url, const std::vector<std::string>& headers = {},
                   std::chrono::milliseconds timeout = 10s, bool head = false);

// Engine settings with short time-outs and a store in folder.
engine::EngineSettings fastSettings(const std::filesystem::path& folder);

// Records callback 4's calls.
class CompletionLog {
public:
    engine::EngineCallbacks callbacks();
    std::vector<std::pair<std::int32_t, std::int32_t>> calls() const;
    int count(std::int32_t stream) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::int32_t, std::int32_t>> m_calls;
};

// Registers address and answers the stream number and play address.
struct Registered {
    std::int32_t stream = 0;
    std::string playAddress;
};
Registered registerAddress(engine::Engine& engine, const std::string& address);

// The stream's bytes on disk once it is complete (empty before).
std::string completedBytes(engine::Engine& engine, std::int32_t stream, std::chrono::milliseconds timeout = 15s);

} // namespace kavimo::test
