#pragma once

// The rounding helper lives with the platform layer, below both the catalog
// and the playback code that use it.
#include "platform/RoundHalfEven.h"
