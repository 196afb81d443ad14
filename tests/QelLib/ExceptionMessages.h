#pragma once
// The message of the exception an action raises, for tests that check exact error texts.

#include <functional>
#include <string>

#include "platform/rtl/SysUtils.h"

// The message of the Exception anAction raises, or "<no exception>".
inline std::string MessageOf(const std::function<void()>& anAction) {
  try {
    anAction();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "<no exception>";
}
