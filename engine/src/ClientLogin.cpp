/*
 * Sends one bounded GET request that announces a client to the site and lets shut-down cancel it
 * from another thread. clientLogin builds the address, drives a private curl multi handle on the
 * caller's thread, and keeps a RunningLogin in a global set for as long as the request runs.
 * abortLogins sets the flag of each registered login and wakes its poll, so the loop ends early
 * with KAVIMORETA_E_ABORTED. The answer's body is only counted, then dropped.
 */
#include "ClientLogin.h"

#include "CurlGlobal.h"
#include "Engine.h"
#include "kavimoreta.h"

#include <atomic>
#include <mutex>
#include <set>

namespace kavimo::engine {

namespace {

struct RunningLogin {
    CURLM* multi = nullptr;
    std::atomic<bool> aborted{false};
};

// The destructor of LoginRegistration erases under this lock, so a login cannot leave the set
// while abortLogins is touching it.
std::mutex g_loginsMutex;
std::set<RunningLogin*> g_logins;

// Registers a login for abortLogins() while it runs.
class LoginRegistration {
public:
    explicit LoginRegistration(RunningLogin& login) : m_login(login)
    {
        std::lock_guard lock(g_loginsMutex);
        g_logins.insert(&m_login);
    }
    ~LoginRegistration()
    {
        std::lock_guard lock(g_loginsMutex);
        g_logins.erase(&m_login);
    }
    LoginRegistration(const LoginRegistration&) = delete;
    LoginRegistration& operator=(const LoginRegistration&) = delete;

private:
    RunningLogin& m_login;
};

constexpr std::size_t kMaxAnswer = 1 << 20;

std::size_t discard(char*, std::size_t size, std::size_t count, void* total)
{
    auto& received = *static_cast<std::size_t*>(total);
    received += size * count;
    // A body larger than 1 MiB makes the callback answer CURL_WRITEFUNC_ERROR, which ends the
    // transfer with an error, and the login then answers KAVIMORETA_E_NETWORK.
    return received > kMaxAnswer ? CURL_WRITEFUNC_ERROR : size * count;
}

} // namespace

std::string loginAddress(std::int32_t clientId, std::string_view siteBaseUrl)
{
    while (!siteBaseUrl.empty() && siteBaseUrl.back() == '/')
        siteBaseUrl.remove_suffix(1);
    return std::string(siteBaseUrl) + "/client/login?clientid=" + std::to_string(clientId);
}

std::int32_t clientLogin(std::int32_t clientId, const char* siteBaseUrl, const LoginLimits& limits)
{
    if (!siteBaseUrl || !Engine::isAcceptableAddress(siteBaseUrl))
        return KAVIMORETA_E_ARGUMENT;
    ensureCurl();
    CurlEasy easy(curl_easy_init());
    CurlMulti multi(curl_multi_init());
    if (!easy || !multi)
        return KAVIMORETA_E_SYSTEM;
    const std::string address = loginAddress(clientId, siteBaseUrl);
    std::size_t received = 0;
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 3L);
    // Without signals, libcurl's timeouts do not rely on signals delivered to the caller's thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    curl_easy_setopt(h, CURLOPT_USERAGENT, "kavimoreta/2");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
    if (curl_multi_add_handle(multi.get(), h) != CURLM_OK)
        return KAVIMORETA_E_SYSTEM;

    RunningLogin login;
    login.multi = multi.get();
    std::int32_t status = KAVIMORETA_E_NETWORK;
    {
        LoginRegistration registration(login);
        int running = 1;
        // Each poll waits at most one second; curl_multi_wakeup from abortLogins cuts that wait
        // short.
        while (running > 0 && !login.aborted) {
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
                break;
            if (running > 0)
                curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        }
        // An abort wins even if the request had already finished.
        if (login.aborted) {
            status = KAVIMORETA_E_ABORTED;
        } else {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                if (message->msg != CURLMSG_DONE || message->data.result != CURLE_OK)
                    continue;
                long code = 0;
                curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
                // Any 2xx or 3xx counts as success; with redirects followed, this is the final
                // answer's code.
                if (code >= 200 && code < 400)
                    status = KAVIMORETA_OK;
            }
        }
    }
    // The easy handle is detached while both handles still exist, before their owners clean them
    // up.
    curl_multi_remove_handle(multi.get(), h);
    return status;
}

void abortLogins()
{
    std::lock_guard lock(g_loginsMutex);
    for (RunningLogin* login : g_logins) {
        login->aborted = true;
        curl_multi_wakeup(login->multi);
    }
}

} // namespace kavimo::engine
