#pragma once
// The message of the Exception an action raises, or "<no exception>".

#include <functional>
#include <string>

#include "platform/rtl/SysUtils.h"

inline std::string MessageOf(const std::function<void()>& anAction) {
  try {
    anAction();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "<no exception>";
}
