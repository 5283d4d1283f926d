#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavimo::engine {

using namespace std::chrono_literals;

// The client's announcement to the site: one GET request of
// SITE_BASE_URL/client/login?clientid=CLIENT_ID. The answer's body is
// ignored; a status below 400 counts as success.
struct LoginLimits {
    std::chrono::milliseconds connect = 5s;
    std::chrono::milliseconds total = 10s;
};

std::string loginAddress(std::int32_t clientId, std::string_view siteBaseUrl);

// Answers one of the KAVIMORETA_* status codes. Runs on the caller's thread
// and may be aborted from any other by abortLogins().
std::int32_t clientLogin(std::int32_t clientId, const char* siteBaseUrl, const LoginLimits& limits = {});

// Ends every login running now (at shut-down).
void abortLogins();

} // namespace kavimo::engine
