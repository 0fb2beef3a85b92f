// Stars earned on a level, stored as a 32-bit integer.
#pragma once

#include <cstdint>

enum class StarsNumber : std::int32_t { ZERO = 0, ONE = 1, TWO = 2, THREE = 3 };
