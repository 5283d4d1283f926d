/*
 * Runs libcurl's global set-up once, whichever thread calls first.
 */
#include "CurlGlobal.h"

#include <mutex>

namespace kavimo::engine {

void ensureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace kavimo::engine
