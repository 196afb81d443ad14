#pragma once
// Conversion between UTF-8 and the code pages the file formats use: ANSI 1251, OEM 866, UTF-16 and
// any other code page ICU knows by number.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum : int {
  CP_ACP_1251 = 1251,  // the system ANSI code page of the module
  CP_OEM_866 = 866,    // the OEM code page
  CP_UTF8 = 65001,
  CP_UTF16LE = 1200,
  CP_UTF16BE = 1201,
  CP_UTF32LE = 12000,
  CP_UTF32BE = 12001,
};

// Code page numbers that stand for the system's code pages.
enum : int {
  CP_ACP = 0,    // the ANSI code page (1251)
  CP_OEMCP = 1,  // the OEM code page (866)
};

// aCodePage with CP_ACP and CP_OEMCP replaced by the code pages they stand for.
int ResolveCodePage(int aCodePage);

// Character that replaces a code point a code page cannot hold.
constexpr char kUnmappableReplacement = '?';

// Bytes in aCodePage to UTF-8. A byte sequence that does not decode becomes U+FFFD; nothing is dropped.
// Raises EConvertError for a code page that is not known.
std::string ToUtf8(std::string_view aBytes, int aCodePage);

// UTF-8 to bytes in aCodePage. A character the code page cannot hold becomes '?'; invalid UTF-8 input
// is decoded as U+FFFD first. Raises EConvertError for a code page that is not known.
std::string FromUtf8(std::string_view aText, int aCodePage);

inline std::string AnsiToUtf8(std::string_view aBytes) { return ToUtf8(aBytes, CP_ACP_1251); }
inline std::string Utf8ToAnsi(std::string_view aText) { return FromUtf8(aText, CP_ACP_1251); }
inline std::string OemToUtf8(std::string_view aBytes) { return ToUtf8(aBytes, CP_OEM_866); }
inline std::string Utf8ToOem(std::string_view aText) { return FromUtf8(aText, CP_OEM_866); }

// The bytes of a stored text file: code page 1251, or UTF-8 after its byte-order mark whenever the 1251
// bytes would not read back as the text (a character 1251 cannot hold, bytes that read as UTF-8 or as a
// UTF-16 mark; StoredTextToUtf8).
std::string Utf8ToAnsiOrMarkedUtf8(std::string_view aText);

// Utf8ToAnsiOrMarkedUtf8 of aCount lines, each ended by CR LF, for a list too long to be held twice: the
// lines (aLine gives line i; none holds a CR or LF) are read twice, once to choose the encoding and once to
// hand the bytes to aWrite in pieces of about a megabyte.
void LinesToAnsiOrMarkedUtf8(size_t aCount, const std::function<std::string_view(size_t)>& aLine,
                             const std::function<void(std::string_view)>& aWrite);

// What keeps the bytes of a stored text file from reading (TryStoredTextToUtf8).
enum TStoredTextFault : uint8_t {
  stfNone,
  stfUnicodeMark,     // a UTF-16 or UTF-32 byte-order mark
  stfBrokenUtf8,      // a UTF-8 byte-order mark before bytes that are not UTF-8
  stfMixedEncodings,  // lines of UTF-8 letters among lines that are not UTF-8
};

// The text of a stored text file (a list or table written by Utf8ToAnsiOrMarkedUtf8, or saved by a text
// editor): after a UTF-8 byte-order mark the bytes are UTF-8 and the mark is dropped; without a mark they
// are UTF-8 when they are well-formed UTF-8 (code page 1251 text with letters practically never is), and
// code page 1251 otherwise. A file without a mark whose lines are partly UTF-8 with letters beyond ASCII
// and partly not UTF-8 (rows added by another editor) is a fault: read in either encoding, the lines of
// the other would be garbled, and saved so. On a fault aText is left as it was.
TStoredTextFault TryStoredTextToUtf8(std::string_view aBytes, std::string& aText);
// The message that names a fault to the user; for mixed encodings it names a line of each in aBytes.
std::string StoredTextFaultMessage(TStoredTextFault aFault, std::string_view aBytes = {});
// TryStoredTextToUtf8, raising EConvertError with the fault's message.
std::string StoredTextToUtf8(std::string_view aBytes);

// Decodes one buffer of a byte stream in a stateless code page into code points, appending each character
// to aChars and the offset of its first byte in aBytes to anOffsets. A sequence that does not decode
// becomes U+FFFD and decoding goes on, as in ToUtf8. Unless aFinal, an incomplete character at the end of
// aBytes is left undecoded: the result is the number of bytes decoded, and the caller passes the rest
// again in front of the next buffer. With aFinal an incomplete character decodes as U+FFFD and the result
// is the size of aBytes. One pass over the bytes. Raises EConvertError for a code page that is not known,
// also for empty aBytes.
size_t DecodeChars(std::string_view aBytes, int aCodePage, bool aFinal, std::u32string& aChars,
                   std::vector<uint32_t>& anOffsets);

// Appends one code point as UTF-8; a surrogate or a value above U+10FFFF is appended as U+FFFD.
void AppendUtf8(std::string& aText, char32_t aChar);
void AppendUtf8(std::string& aText, std::u32string_view aChars);

// The code page number for an encoding name as XML declarations write it ("windows-1251", "UTF-8",
// "cp866", ...); 0 when unknown.
int CodePageFromName(std::string_view anEncodingName);

// True when aText is well-formed UTF-8.
bool IsValidUtf8(std::string_view aText);

// Number of characters (code points) in UTF-8 text.
size_t Utf8Length(std::string_view aText);

// The first aCount characters of UTF-8 text (the whole text when it is shorter).
std::string_view Utf8Left(std::string_view aText, size_t aCount);
