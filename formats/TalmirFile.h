#pragma once
// Kinds of agency files.

#include <cstdint>

// Kind of an agency file. tmftKp is reserved and tmftKvoks has a model but no recognition.
enum TTalmirFileType : uint8_t {
  tmftNone, // not yet recognised
  tmftUnknown,
  tmftKpt,
  tmftKvzu,
  tmftKpzu,
  tmftKp,
  tmftSchemaParcels,
  tmftEKpt,
  tmftEvonzu,
  tmftEvonz,
  tmftEvons,
  tmftEvohzu,
  tmftEvohz,
  tmftEvohs,
  tmftKvoks,
  tmftLfr,
};
