#pragma once
// A log that keeps the messages it is given, for the helper tests.

#include <string>
#include <string_view>
#include <vector>

#include "Libraries/QelLib/foundation/Logs.h"

class TLinesLog : public TLog {
public:
  void Clear() override { Lines.clear(); }
  std::vector<std::string> Lines;

protected:
  void DoWrite(TLogMessageType, std::string_view aMessage) override { Lines.emplace_back(aMessage); }
};
