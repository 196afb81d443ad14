#pragma once
// What the stand-in host reads of the data text of a system object: the Base64 text of one BSON
// document, of whose top-level keys it takes "Name", "Guid", "Identity" and "OwnerID". The rest of the
// document is checked for its structure only; the text itself is kept as given.

#include <optional>
#include <string>
#include <string_view>

struct THostSysHeader {
  // Each is empty when the document does not hold the key.
  std::optional<std::string> Name;
  // The braced upper-case GUID text; the empty text for the all-zero GUID.
  std::optional<std::string> Guid;
  std::optional<std::string> Identity;
  // The owner's id text as written (a local or a global id); a packed 64-bit id is given as its local
  // id text.
  std::optional<std::string> OwnerId;
};

// The header of a data text. An empty text (blanks and line breaks only) is no document and holds none
// of the keys. Raises EKorvanHostError naming the fault for text that is not Base64, for bytes that are
// not exactly one well-formed BSON document, and for one of the keys that is not a string (or, for
// "Guid", not a GUID text; "OwnerID" may be a 64-bit integer too).
THostSysHeader ReadHostSysHeader(std::string_view aText);
