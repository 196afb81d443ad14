/*
 * Parses and writes comma-separated text. ParseCsvText walks the text once with a position and a
 * line counter, collecting the fields of each record; ReadCsvFile feeds it a whole file converted
 * to UTF-8. WriteCsvFile joins lines with CR LF and passes the encoded bytes to
 * SaveFileAtomically. That function writes a temporary file, syncs it and renames it over the
 * target, with TFileHandle closing the descriptor on every failure path.
 */
#include "Libraries/QelLib/foundation/CsvTexts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/CodePages.h"

namespace {

bool IsLineBreak(char aChar) {
  return aChar == '\r' || aChar == '\n';
}

// Skips the line break at aPos (CR LF counts as one).
size_t SkipLineBreak(std::string_view aText, size_t aPos) {
  // aPos must lie inside the text; a CR at the last position counts alone.
  if (aText[aPos] == '\r' && aPos + 1 < aText.size() && aText[aPos + 1] == '\n') return aPos + 2;
  return aPos + 1;
}

// The end of the line aPos lies on.
size_t LineEnd(std::string_view aText, size_t aPos) {
  while (aPos < aText.size() && !IsLineBreak(aText[aPos])) ++aPos;
  return aPos;
}

// The text of a quoted field whose quote never closes (what follows the quote on its line): a doubled
// quote stands for one, a lone one is kept.
std::string UnclosedField(std::string_view aText) {
  std::string field;
  for (size_t i = 0; i < aText.size(); ++i) {
    field += aText[i];
    // Example: a""b"c gives a"b"c.
    if (aText[i] == '"' && i + 1 < aText.size() && aText[i + 1] == '"') ++i;
  }
  return field;
}

class TFileHandle {
public:
  explicit TFileHandle(int aHandle) : FHandle(aHandle) {}
  ~TFileHandle() {
    if (FHandle >= 0) ::close(FHandle);
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  int Get() const { return FHandle; }
  // Hands the descriptor out and stops the destructor from closing it.
  int Release() { return std::exchange(FHandle, -1); }

private:
  int FHandle;
};

} // namespace

std::string CsvQuote(std::string_view aValue) {
  std::string field = "\"";
  field.reserve(aValue.size() + 2);
  for (char c : aValue) {
    field += c;
    if (c == '"') field += '"';
  }
  field += '"';
  return field;
}

std::vector<TCsvRecord> ParseCsvText(std::string_view aText) {
  std::vector<TCsvRecord> records;
  size_t pos = 0;
  int32_t line = 1;
  const size_t length = aText.size();
  while (pos < length) {
    TCsvRecord record;
    record.Line = line;
    const size_t recordStart = pos;
    // A record that starts at a line break is an empty line, with no fields and empty text.
    bool atLineEnd = IsLineBreak(aText[pos]);
    while (!atLineEnd) {
      std::string field;
      if (pos < length && aText[pos] == '"') {
        const size_t opened = ++pos;
        const int32_t openedLine = line;
        for (;;) {
          if (pos >= length) {
            // Never closed: the field is the rest of the line the quote opened on.
            line = openedLine;
            // The field read so far is discarded and re-read from the quote's own line; the lines
            // after it are parsed as new records.
            pos = LineEnd(aText, opened);
            field = UnclosedField(aText.substr(opened, pos - opened));
            break;
          }
          const char c = aText[pos];
          if (c == '"') {
            if (pos + 1 < length && aText[pos + 1] == '"') {
              field += '"';
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          if (IsLineBreak(c)) {
            const size_t next = SkipLineBreak(aText, pos);
            // CR LF is kept as two characters and counts as one line.
            field.append(aText.substr(pos, next - pos));
            pos = next;
            ++line;
            continue;
          }
          field += c;
          ++pos;
        }
      }
      const size_t start = pos;
      while (pos < length && aText[pos] != ',' && !IsLineBreak(aText[pos])) ++pos;
      field.append(aText.substr(start, pos - start));
      record.Fields.push_back(std::move(field));
      if (pos < length && aText[pos] == ',') {
        ++pos;
        continue;
      }
      atLineEnd = true;
    }
    record.Text = aText.substr(recordStart, pos - recordStart);
    // A final line break is skipped without starting a record, because the outer loop then ends.
    if (pos < length) {
      pos = SkipLineBreak(aText, pos);
      ++line;
    }
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<TCsvRecord> ReadCsvFile(const std::string& aFileName) {
  TFileStream file(aFileName, fmOpenRead);
  // The whole file is read into memory before conversion.
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  file.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return ParseCsvText(StoredTextToUtf8(bytes));
}

void WriteCsvFile(const std::string& aFileName, const std::vector<std::string>& aLines) {
  std::string text;
  for (const std::string& line : aLines) {
    text += line;
    text += "\r\n";
  }
  SaveFileAtomically(aFileName, Utf8ToAnsiOrMarkedUtf8(text));
}

void SaveFileAtomically(const std::string& aFileName, std::string_view aBytes) {
  // mkstemp replaces the six X characters in place, so the template must be a writable copy; the
  // file sits beside the target, so the rename stays in one directory.
  std::string temporary = aFileName + ".XXXXXX";
  TFileHandle handle(::mkstemp(temporary.data()));
  if (handle.Get() < 0)
    throw EFCreateError(Format("Cannot create file \"%s\". %s", {aFileName, std::strerror(errno)}));
  bool renamed = false;
  try {
    size_t written = 0;
    while (written < aBytes.size()) {
      const ssize_t count = ::write(handle.Get(), aBytes.data() + written, aBytes.size() - written);
      // An interrupted write is retried; a zero count would loop forever, so it counts as a
      // failure too.
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) throw EWriteError(Format("Cannot write file \"%s\". %s", {aFileName, std::strerror(errno)}));
      written += static_cast<size_t>(count);
    }
    // The replacement keeps the permissions of the file it replaces; a new file gets the usual ones
    // rather than mkstemp's private ones.
    struct stat old {};
    ::fchmod(handle.Get(), ::stat(aFileName.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    // Syncing before the rename puts the data on disk before the name points at it; Release keeps
    // the destructor from closing the descriptor a second time.
    if (::fsync(handle.Get()) != 0 || ::close(handle.Release()) != 0)
      throw EWriteError(Format("Cannot write file \"%s\". %s", {aFileName, std::strerror(errno)}));
    if (::rename(temporary.c_str(), aFileName.c_str()) != 0)
      throw EFCreateError(Format("Cannot create file \"%s\". %s", {aFileName, std::strerror(errno)}));
    renamed = true;
  } catch (...) {
    // A failure before the rename removes the temporary file, so no partial file remains.
    if (!renamed) ::unlink(temporary.c_str());
    throw;
  }
}
