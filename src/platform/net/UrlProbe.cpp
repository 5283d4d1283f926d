#include "platform/net/UrlProbe.h"

#include "base/CurlGlobal.h"

namespace kavimo {
namespace {

// The first body byte ends the transfer: the status is known by then.
size_t stopAtBody(char*, size_t, size_t, void*) { return 0; }

} // namespace

long probeUrlStatus(const QString& url, const UrlProbeOptions& options) {
    ensureCurl();
    const CurlEasy curl(curl_easy_init());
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
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Always ask the server, never a cache on the way.
    // Appending to a list keeps its head, so the owner stays right.
    CurlList headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    if (headers)
        curl_slist_append(headers.get(), "Pragma: no-cache");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, stopAtBody);

    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    if (rc == CURLE_OK || rc == CURLE_WRITE_ERROR)
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

} // namespace kavimo
