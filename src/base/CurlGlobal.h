#pragma once

// Plain C++ without Qt: the engine uses it as well as the client.

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace kavimo {

// libcurl's global set-up, done once before the first handle. The engine's
// shared library and the client each keep their own flag, so a process may
// call curl_global_init twice; libcurl counts the calls, and its set-up is
// thread-safe from 7.84 on.
inline void ensureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

} // namespace kavimo
