#pragma once
// Key/value store of user preferences with typed accessors over text values.

#include <cstdint>
#include <string>
#include <string_view>

#include "Libraries/QelLib/geometry/Geometry.h"
#include "platform/rtl/RefObjects.h"

// Text values under text keys. The base class keeps nothing (every read gives its default), so it also
// serves as the null store; a real store overrides GetStr, PutStr and Remove.
class TUserPrefs : public TRefObject {
public:
  virtual std::string GetStr(const std::string& aKey, const std::string& aDefault);
  // Returns aValue.
  virtual std::string PutStr(const std::string& aKey, const std::string& aValue);
  virtual void Remove(const std::string& aKey);

  // aPrefs, or a new store when it is nil.
  static TRef<TUserPrefs> Ensure(TUserPrefs* aPrefs);
  // aPrefs, or the null store when it is nil.
  static TUserPrefs* PrefsOrNull(TUserPrefs* aPrefs);
  static TUserPrefs* Null();

  // A non-empty value is stored under aKey.
  bool IsExist(const std::string& aKey);
  // Decimal text; a value that is not an integer gives aDefault.
  int32_t GetInt(const std::string& aKey, int32_t aDefault);
  int32_t PutInt(const std::string& aKey, int32_t aValue);
  // Only the text "1" is True.
  bool GetBool(const std::string& aKey, bool aDefault);
  bool PutBool(const std::string& aKey, bool aValue);
  // ',' and '.' are both read as the decimal separator; a value that is not a number raises
  // EConvertError. Written in the general form with '.'.
  double GetDouble(const std::string& aKey, double aDefault);
  double PutDouble(const std::string& aKey, double aValue);
  // Blank-separated components; each one that cannot be read takes the default's, and so does every
  // later one.
  TRect GetRect(const std::string& aKey, const TRect& aDefault);
  TRect PutRect(const std::string& aKey, const TRect& aValue);
  TDRect GetDRect(const std::string& aKey, const TDRect& aDefault);
  TDRect PutDRect(const std::string& aKey, const TDRect& aValue);
  TDPoint GetDPoint(const std::string& aKey, const TDPoint& aDefault);
  TDPoint PutDPoint(const std::string& aKey, const TDPoint& aValue);
};

// The module-wide null store.
TUserPrefs* NullUserPrefs();
