#pragma once

// libcurl's global set-up and handle owners, shared with the client; inside
// kavimo::engine they are found unqualified.
#include "base/CurlGlobal.h"
