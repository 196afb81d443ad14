// MIF file with its MID table: the MIF text, then the separator line "--MID--", then the MID text
// (no separator: no MID file). The first byte picks the code page.
#include "import/IUtils.h"
#include "import/MIFMID.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize < 1) return 0;
  static constexpr int kCodePages[] = {65001, 1251, 866, 1200};
  const int codePage = kCodePages[aData[0] % 4];
  std::string_view input = fuzz::Text(aData + 1, aSize - 1);
  const bool withMid = input.find("\n--MID--\n") != std::string_view::npos;
  auto [mif, mid] = fuzz::SplitAt(input, "\n--MID--\n");
  TMemoryStream mifStream = fuzz::StreamOf(mif);
  TMemoryStream midStream = fuzz::StreamOf(mid);
  TMIFInfo info;
  try {
    TMIFMIDParser parser(&mifStream, withMid ? &midStream : nullptr, &info, nullptr, codePage, 100);
    TMIFObject object;
    for (int count = 0; count < 100000 && parser.LoadObject(object); ++count) {
    }
  } catch (const Exception&) {
  }
  return 0;
}
