#pragma once
// Comma-separated texts: quoted fields, records whose quoted fields may span lines, and CSV files in
// UTF-8 saved atomically.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The value between double quotes, every quote inside doubled; delimiters and line breaks stay inside.
std::string CsvQuote(std::string_view aValue);

// One record of a CSV text and the line it begins on (1-based).
struct TCsvRecord {
  int32_t Line = 0;
  std::vector<std::string> Fields;
};

// Splits a text into records. Fields are split at every comma (blanks stay inside fields). A field that
// starts with a double quote runs to the next lone quote, a doubled quote standing for one; inside it
// commas and line breaks (CR LF, LF or CR) belong to the field; text after the closing quote up to the
// next comma is appended. Outside quotes a line break ends the record. An empty line is a record without
// fields; blank lines at the end of the text are no records. A quote that never closes raises
// EConvertError naming the line where its record began.
std::vector<TCsvRecord> ParseCsvText(std::string_view aText);

// "Строка %d: %s": a message about one line of a CSV file.
std::string CsvLineMessage(int32_t aLine, std::string_view aMessage);

// The text of a CSV file's bytes: a UTF-8 byte-order mark is dropped; without one, valid UTF-8 is taken
// as it is and anything else is read as code page 1251 (files written before the tables were UTF-8).
std::string CsvBytesToText(std::string_view aBytes);

// The records of a CSV file (CsvBytesToText, ParseCsvText). A file that cannot be opened or read raises
// the stream error with the system's message.
std::vector<TCsvRecord> ReadCsvFile(const std::string& aFileName);

// Writes the lines, each ended by CR LF, as UTF-8 with a byte-order mark. The text goes to a temporary
// file beside the target, which then replaces the target in one rename: a failed save leaves the old
// file as it was and no partial file behind. Failures raise EFCreateError or EWriteError.
void WriteCsvFile(const std::string& aFileName, const std::vector<std::string>& aLines);

// The atomic replacement WriteCsvFile uses, for any bytes.
void SaveFileAtomically(const std::string& aFileName, std::string_view aBytes);
