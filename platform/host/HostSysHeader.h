#pragma once
// What the stand-in host reads of the data text of a system object: the Base64 text of one BSON
// document, of whose top-level keys it takes "Name", "Guid" and "Identity". The rest of the document is
// checked for its structure only; the text itself is kept as given.

#include <optional>
#include <string>
#include <string_view>

struct THostSysHeader {
  // Each is empty when the document does not hold the key.
  std::optional<std::string> Name;
  // The braced upper-case GUID text; the empty text for the all-zero GUID.
  std::optional<std::string> Guid;
  std::optional<std::string> Identity;
};

// The header of a data text. An empty text (blanks and line breaks only) is no document and holds none
// of the keys. Raises EKorvanHostError naming the fault for text that is not Base64, for bytes that are
// not exactly one well-formed BSON document, and for one of the three keys that is not a string (or, for
// "Guid", not a GUID text).
THostSysHeader ReadHostSysHeader(std::string_view aText);
