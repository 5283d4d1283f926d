#pragma once

#include <QString>

namespace kavimo {

struct UrlProbeOptions {
    long connectTimeoutMs = 3000;
    long totalTimeoutMs = 5000;
};

// The final HTTP status of a GET of url after following redirects, or 0 when
// no answer came (bad address, refused, time-out). Only the head of the
// answer is waited for; the body is not downloaded.
long probeUrlStatus(const QString& url, const UrlProbeOptions& options = {});

} // namespace kavimo
