#pragma once
// Compact JSON text for the bridge library's answers: locale-free numbers, UTF-8 strings.

#include <string>
#include <string_view>

namespace KorvanGdal {

// Appends JSON tokens to a text; the caller keeps the structure balanced.
class TJsonText {
public:
  TJsonText& BeginObject();
  TJsonText& EndObject();
  TJsonText& BeginArray();
  TJsonText& EndArray();
  // A member name; the value follows.
  TJsonText& Key(std::string_view aName);
  // Text that is not valid UTF-8 is taken as Latin-1.
  TJsonText& String(std::string_view aValue);
  // Non-finite numbers are written as null.
  TJsonText& Number(double aValue);
  TJsonText& Integer(long long aValue);
  TJsonText& Bool(bool aValue);
  TJsonText& Null();

  const std::string& Text() const { return FText; }

private:
  void Separate();

  std::string FText;
  bool FNeedComma = false;
};

// aText when it is valid UTF-8, else aText read as Latin-1.
std::string EnsureUtf8(std::string_view aText);

} // namespace KorvanGdal
