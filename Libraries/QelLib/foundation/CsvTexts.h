#pragma once
// Comma-separated texts: quoted fields, records whose quoted fields may span lines, and CSV files in
// code page 1251 or UTF-8 saved atomically.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The value between double quotes, every quote inside doubled; delimiters and line breaks stay inside.
std::string CsvQuote(std::string_view aValue);

// One record of a CSV text, the line it begins on (1-based) and its text as it stands (without the line
// break that ends it; line breaks inside quoted fields kept).
struct TCsvRecord {
  int32_t Line = 0;
  std::vector<std::string> Fields;
  std::string Text;
};

// Splits a text into records. Fields are split at every comma (blanks stay inside fields). A field that
// starts with a double quote runs to the next lone quote, a doubled quote standing for one; inside it
// commas and line breaks (CR LF, LF or CR) belong to the field; text after the closing quote up to the
// next comma is appended. A quote that never closes is read as a line alone reads it: the field runs to
// the end of its line, and so does the record. Outside quotes a line break ends the record; the line
// break at the end of the text starts no record. Every other line, an empty one included (a record
// without fields), is a record.
std::vector<TCsvRecord> ParseCsvText(std::string_view aText);

// The records of a CSV file (StoredTextToUtf8, ParseCsvText). A file that cannot be opened or read raises
// the stream error with the system's message; bytes in an encoding that does not read raise EConvertError.
std::vector<TCsvRecord> ReadCsvFile(const std::string& aFileName);

// Writes the lines, each ended by CR LF, in code page 1251, or as UTF-8 after a byte-order mark where the
// code page would not read back as the text (Utf8ToAnsiOrMarkedUtf8). No lines: an empty file. The text goes
// to a temporary file beside the target, which then replaces the target in one rename: a failed save
// leaves the old file as it was and no partial file behind. Failures raise EFCreateError or EWriteError.
void WriteCsvFile(const std::string& aFileName, const std::vector<std::string>& aLines);

// The atomic replacement WriteCsvFile uses, for any bytes.
void SaveFileAtomically(const std::string& aFileName, std::string_view aBytes);
