#pragma once
// What a component stream's reader or writer offers an object stored as a property: the object names
// its extra properties, with how each is read and written.

#include <functional>
#include <string_view>

class TStream;

class TFiler {
public:
  using TStreamProc = std::function<void(TStream& aStream)>;

  virtual ~TFiler() = default;
  // A property aName held as raw bytes: aWriteData writes them, aReadData reads them back; the writer
  // stores the property only when aHasData.
  virtual void DefineBinaryProperty(std::string_view aName, const TStreamProc& aReadData,
                                    const TStreamProc& aWriteData, bool aHasData) = 0;
};
