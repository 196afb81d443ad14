#pragma once
// A plan read through its stream as the import reads it, for the tests that compare what it raises with
// what the whole load raises.

#include <exception>
#include <string>
#include <string_view>

#include "formats/documents/PlanStream.h"

// What reading the plan through its stream raises, each block's parcels taken before its realty objects;
// empty when it reads through.
inline std::string PlanStreamError(const std::string& aPath, TTalmirFileType aKind, std::string_view aVersion) {
  try {
    TPlanStream stream(aPath, aKind, aVersion, true, true);
    for (int32_t b = 0; stream.Block(b); ++b) {
      while (stream.NextBatch(biParcels)) {
      }
      while (stream.NextBatch(biRealtyObjects)) {
      }
    }
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}
