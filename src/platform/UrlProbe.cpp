/*
 * Uses libcurl to fetch an HTTP or HTTPS URL only until its response status is known, following up
 * to ten redirects. The result is 0 when no status was obtained.
 */
#include "platform/UrlProbe.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace kavimo {
namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

void initCurlOnce() {
    static std::once_flag once;
    // curl_global_init is not thread-safe, so it runs once per process before any handle is made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The first body byte ends the transfer: the status is known by then.
size_t stopAtBody(char*, size_t, size_t, void*) { return 0; }

} // namespace

long probeUrlStatus(const QString& url, const UrlProbeOptions& options) {
    initCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return 0;
    const QByteArray address = url.toUtf8();
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_USERAGENT, "InetURL:/1.0");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    // Stops libcurl from using signals for its timeouts, because signals do not mix with threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Always ask the server, never a cache on the way.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, stopAtBody);

    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    // When stopAtBody aborts the transfer, curl_easy_perform returns CURLE_WRITE_ERROR. That means
    // the headers, and so the status, had already arrived, and the result is the same as CURLE_OK.
    if (rc == CURLE_OK || rc == CURLE_WRITE_ERROR)
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    return status;
}

} // namespace kavimo
