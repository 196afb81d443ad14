/*
 * Reads the x87 control word, replaces its precision-control bits with those requested, loads the
 * result and returns the old word.
 */
#include "Libraries/QelLib/geometry/Accuracy8087.h"

#if !defined(__x86_64__) && !defined(__i386__)
#error "SetPrecisionControl needs the x87 floating-point unit"
#endif

uint16_t SetPrecisionControl(uint16_t aPrecision) {
  uint16_t old = 0;
  __asm__ volatile("fnstcw %0" : "=m"(old));
  const uint16_t word =
      static_cast<uint16_t>((old & ~PrecisionControlMask) | (aPrecision & PrecisionControlMask));
  __asm__ volatile("fldcw %0" : : "m"(word));
  return old;
}
