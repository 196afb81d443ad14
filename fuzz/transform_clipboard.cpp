// Transform lists pasted from the clipboard: the bytes held under the list's private format.
#include <map>

#include "Libraries/CoordinateSystems/Clipboards.h"
#include "Libraries/CoordinateSystems/Transformer.h"
#include "fuzz/FuzzSupport.h"

namespace {

// In-memory clipboard offering only TransformDataClipboardFormat: the fuzz input is its content,
// and SetData replaces that content whatever format is named, so a copy can be pasted back.
class TFuzzClipboard : public TRefObject, public IClipboard {
public:
  explicit TFuzzClipboard(std::string_view aBytes) : FBytes(aBytes.begin(), aBytes.end()) {}
  bool HasFormat(std::string_view aFormat) override { return aFormat == TransformDataClipboardFormat; }
  std::vector<uint8_t> GetData(std::string_view aFormat) override {
    // Any other format yields an empty vector.
    return aFormat == TransformDataClipboardFormat ? FBytes : std::vector<uint8_t>();
  }
  void SetData(std::string_view, std::span<const uint8_t> aData, bool) override { FBytes.assign(aData.begin(), aData.end()); }
  // Both reference-count calls go to TRefObject, so the object keeps a single count.
  int32_t AddRef() override { return TRefObject::AddRef(); }
  int32_t Release() override { return TRefObject::Release(); }

private:
  std::vector<uint8_t> FBytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  TRef<TFuzzClipboard> clipboard = MakeRef<TFuzzClipboard>(fuzz::Text(aData, aSize));
  TTransformData data;
  try {
    // Only an input that pastes is saved, converted to a matrix, copied and pasted again; the
    // second paste reads the bytes CopyTransformDataToClipboard wrote.
    if (PasteTransformDataFromClipboard(*clipboard, data)) {
      std::vector<std::string> lines;
      data.SaveToStrings(lines);
      data.ToMatrix();
      CopyTransformDataToClipboard(*clipboard, data, true);
      TTransformData again;
      PasteTransformDataFromClipboard(*clipboard, again);
    }
  } catch (const Exception&) {
  }
  return 0;
}
