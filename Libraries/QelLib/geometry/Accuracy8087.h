#pragma once
// The precision control of the x87 floating-point unit.

#include <cstdint>

// The precision-control bits of the x87 control word and the value for double precision (53-bit
// mantissa); 0x000 is single and 0x300 extended precision.
constexpr uint16_t PrecisionControlMask = 0x300;
constexpr uint16_t PrecisionControlDouble = 0x200;

// Replaces the precision-control bits of the x87 control word by those of aPrecision and returns the
// old control word. The library's double arithmetic runs on SSE, whose precision this does not touch:
// only x87 (long double) arithmetic follows the setting.
uint16_t SetPrecisionControl(uint16_t aPrecision);
