/*
 * Checks the clipboard wrapper. A stream is stored as a four-byte count followed by its bytes, and
 * pasting replaces the target's content and rewinds it. A count larger than the stored data reads
 * only the bytes present. The clipboard is emptied once per opening, so formats written between
 * Open and Close survive together, while a later copy that opens on its own clears them.
 */
#include <gtest/gtest.h>

#include "Libraries/CoordinateSystems/Dialogs/ClipboardUtils.h"
#include "platform/rtl/Classes.h"

namespace {

constexpr std::string_view kFormat = "application/x-test-bytes";

TEST(WinClipboardTest, StreamGoesWithItsByteCountAndComesBack) {
  TWinClipboard& clipboard = WinClipboard();
  TMemoryStream source;
  source.WriteBuffer("abc", 3);
  clipboard.CopyStream(kFormat, source, true);
  const std::vector<uint8_t> raw = clipboard.GetData(kFormat);
  // The count 3 comes first as four bytes, low byte first, and then the raw "abc".
  EXPECT_EQ(raw, (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c'}));

  TMemoryStream target;
  // The target already holds "old" to show that pasting replaces the content rather than
  // appending, and leaves the position at 0.
  target.WriteBuffer("old", 3);
  clipboard.PasteStream(kFormat, target);
  EXPECT_EQ(target.Position(), 0);
  EXPECT_EQ(std::string(target.Bytes().begin(), target.Bytes().end()), "abc");
}

TEST(WinClipboardTest, CountBeyondTheDataReadsOnlyWhatIsThere) {
  TWinClipboard& clipboard = WinClipboard();
  // The count says 200 but only two bytes follow; the paste yields "xy" and raises no error.
  const uint8_t raw[] = {200, 0, 0, 0, 'x', 'y'};
  clipboard.SetData(kFormat, raw, true);
  TMemoryStream target;
  clipboard.PasteStream(kFormat, target);
  EXPECT_EQ(std::string(target.Bytes().begin(), target.Bytes().end()), "xy");
}

TEST(WinClipboardTest, OneOpeningEmptiesOnceAndKeepsEveryFormat) {
  TWinClipboard& clipboard = WinClipboard();
  clipboard.CopyText("before", true);
  // Opening here makes both writes below share one opening, so the text write does not wipe the
  // custom format.
  clipboard.Open();
  const uint8_t raw[] = {1, 2};
  clipboard.SetData(kFormat, raw, false);
  clipboard.CopyText("text", false);
  clipboard.Close();
  EXPECT_EQ(clipboard.PasteText(), "text");
  EXPECT_TRUE(clipboard.HasFormat(kFormat));

  clipboard.CopyText("alone", false); // a new opening empties the clipboard again
  EXPECT_FALSE(clipboard.HasFormat(kFormat));
  TMemoryStream target;
  // Pasting a format the clipboard lacks must throw EClipboardException with this exact message.
  try {
    clipboard.PasteStream(kFormat, target);
    ADD_FAILURE() << "no error";
  } catch (const EClipboardException& e) {
    EXPECT_STREQ(e.what(), "Буфер обмена не содержит данных в необходимом формате");
  }
}

} // namespace
