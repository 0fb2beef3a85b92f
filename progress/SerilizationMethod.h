// Where the progress store keeps missions and levels, stored as a 32-bit integer.
#pragma once

#include <cstdint>

enum class SerilizationMethod : std::int32_t { BINARY = 0, XML = 1, SETTINGS_STORE = 2 };
