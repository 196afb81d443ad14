/*
 * Tests for the clipboard wrapper that WinClipboard() returns. A stream travels as a four-byte
 * count followed by its bytes, and a paste that fails leaves the target untouched. Text, JSON and
 * HTML keep non-ASCII characters, HTML gets a header of byte offsets, and nested Open/Close pairs
 * publish only once. Every test works on the object WinClipboard() hands back, and most start with
 * a clearing copy so formats left by earlier tests do not count.
 */
#include <gtest/gtest.h>

#include "Libraries/Controls/ClipboardUtils.h"
#include "platform/rtl/Classes.h"

namespace {

// A custom format name, so raw bytes can be set and read back without any text conversion.
constexpr std::string_view kFormat = "application/x-test-bytes";

TEST(WinClipboardTest, StreamGoesWithItsByteCountAndComesBack) {
  TWinClipboard& clipboard = WinClipboard();
  TMemoryStream source;
  source.WriteBuffer("abc", 3);
  clipboard.CopyStream(kFormat, source, true);
  // The count comes first, low byte first (3 becomes 3,0,0,0), and the stream's bytes follow it.
  const std::vector<uint8_t> raw = clipboard.GetData(kFormat);
  EXPECT_EQ(raw, (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c'}));

  TMemoryStream target;
  target.WriteBuffer("old", 3);
  // The paste replaces "old" rather than appending to it, and rewinds the target to position 0.
  clipboard.PasteStream(kFormat, target);
  EXPECT_EQ(target.Position(), 0);
  EXPECT_EQ(std::string(target.Bytes().begin(), target.Bytes().end()), "abc");
}

TEST(WinClipboardTest, ShortOrForeignBlockRaisesAndLeavesTheTargetAlone) {
  TWinClipboard& clipboard = WinClipboard();
  // These blocks fail in three ways: a count of 200 with only two bytes after it, a block too
  // short to hold the four-byte count, and a count of 0xFFFFFFFF with no data at all.
  const std::vector<std::vector<uint8_t>> blocks = {{200, 0, 0, 0, 'x', 'y'}, {1, 0}, {0xFF, 0xFF, 0xFF, 0xFF}};
  for (const std::vector<uint8_t>& block : blocks) {
    clipboard.SetData(kFormat, block, true);
    TMemoryStream target;
    target.WriteBuffer("keep", 4);
    EXPECT_THROW(clipboard.PasteStream(kFormat, target), EClipboardException);
    EXPECT_EQ(std::string(target.Bytes().begin(), target.Bytes().end()), "keep");
  }
  // More bytes than counted: the counted ones are taken.
  const uint8_t raw[] = {1, 0, 0, 0, 'x', 'y'};
  // The count says 1 and two bytes follow, so only 'x' is taken and 'y' is ignored.
  clipboard.SetData(kFormat, raw, true);
  TMemoryStream target;
  clipboard.PasteStream(kFormat, target);
  EXPECT_EQ(std::string(target.Bytes().begin(), target.Bytes().end()), "x");
}

// Even an empty stream writes its four-byte count, and pasting it empties the target.
TEST(WinClipboardTest, EmptyStreamIsTheCountZero) {
  TWinClipboard& clipboard = WinClipboard();
  TMemoryStream empty;
  clipboard.CopyStream(kFormat, empty, true);
  EXPECT_EQ(clipboard.GetData(kFormat), (std::vector<uint8_t>{0, 0, 0, 0}));
  TMemoryStream target;
  target.WriteBuffer("old", 3);
  clipboard.PasteStream(kFormat, target);
  EXPECT_EQ(target.Size(), 0);
}

// The text mixes Cyrillic, a dash, a symbol outside Latin and a character beyond the Basic
// Multilingual Plane, which UTF-16 stores as a surrogate pair.
TEST(WinClipboardTest, TextHtmlAndJsonKeepEveryCharacter) {
  TWinClipboard& clipboard = WinClipboard();
  const std::string text = "Участок № 5 — ☃ 𝄞";
  clipboard.CopyText(text, true);
  EXPECT_EQ(clipboard.GetAsText(), text);
  EXPECT_EQ(clipboard.GetAsWideText(), text);
  EXPECT_NE(clipboard.GetLocale(), 0u);

  clipboard.CopyJSON("{\"name\":\"" + text + "\"}", true);
  EXPECT_EQ(clipboard.GetAsJSON(), "{\"name\":\"" + text + "\"}");
  const std::vector<uint8_t> json = clipboard.GetData(CF_JSON_FORMAT);
  ASSERT_FALSE(json.empty());
  EXPECT_EQ(json.back(), 0); // zero-terminated

  clipboard.CopyHtml("<b>" + text + "</b>", true);
  const std::string html = clipboard.GetAsHtml();
  EXPECT_NE(html.find("<!--StartFragment--><b>" + text + "</b>"), std::string::npos);
  // CopyHtml with clear set starts a fresh opening, so the JSON copied before it is gone.
  EXPECT_FALSE(clipboard.HasFormat(CF_JSON_FORMAT)); // a new opening emptied the clipboard
}

TEST(WinClipboardTest, HtmlLayoutOffsetsPointAtTheirMarks) {
  const std::string html = TWinClipboard::HtmlClipboardText("<i>фрагмент</i>");
  const auto number = [&](const std::string& aName) {
    const size_t at = html.find(aName + ":");
    // Each header value is read as the six characters after "Name:", so every offset must be
    // written with six digits.
    return std::stoul(html.substr(at + aName.size() + 1, 6));
  };
  EXPECT_EQ(html.rfind("Version:0.9\r\nStartHTML:", 0), 0u);
  EXPECT_EQ(number("StartHTML"), html.find("<html>"));
  EXPECT_EQ(number("StartFragment"), html.find("<!--StartFragment-->") + std::string("<!--StartFragment-->").size());
  EXPECT_EQ(number("EndFragment"), html.find("<!--EndFragment-->"));
  // EndHTML is the total length in bytes, since the Cyrillic fragment is counted as UTF-8.
  EXPECT_EQ(number("EndHTML"), html.size());
}

TEST(WinClipboardTest, NestedOpeningsPublishOnceAtTheLastClose) {
  TWinClipboard& clipboard = WinClipboard();
  clipboard.CopyText("before", true);
  clipboard.Open();
  clipboard.Open();
  clipboard.CopyJSON("[1]", false);
  clipboard.Close();
  EXPECT_EQ(WinClipboard().GetAsText(), ""); // inside the opening the new content is what counts
  clipboard.Close();
  EXPECT_TRUE(clipboard.HasFormat(CF_JSON_FORMAT));
  EXPECT_FALSE(clipboard.HasFormat(CF_TEXT_FORMAT));
  clipboard.Open();
  clipboard.CopyJSON("[2]", false);
  // The clear applies inside the opening that is already in progress, so "[2]" is dropped before
  // anything is published.
  clipboard.CopyText("only", true); // clear first drops what this opening put
  clipboard.Close();
  EXPECT_FALSE(clipboard.HasFormat(CF_JSON_FORMAT));
  EXPECT_EQ(clipboard.GetAsText(), "only");
  EXPECT_EQ(TWinClipboard::ClipboardFormatToCaption(CF_HTML_FORMAT), "application/html");
  EXPECT_EQ(TWinClipboard::ClipboardFormatToCaption("text/plain"), "text");
  EXPECT_EQ(TWinClipboard::ClipboardFormatToCaption("x/other"), "x/other");
}

TEST(WinClipboardTest, OneOpeningEmptiesOnceAndKeepsEveryFormat) {
  TWinClipboard& clipboard = WinClipboard();
  clipboard.CopyText("before", true);
  clipboard.Open();
  const uint8_t raw[] = {1, 2};
  clipboard.SetData(kFormat, raw, false);
  clipboard.CopyText("text", false);
  clipboard.Close();
  EXPECT_EQ(clipboard.PasteText(), "text");
  EXPECT_TRUE(clipboard.HasFormat(kFormat));

  // With clear off, this call still opens the clipboard on its own, and that new opening empties
  // it.
  clipboard.CopyText("alone", false); // a new opening empties the clipboard again
  EXPECT_FALSE(clipboard.HasFormat(kFormat));
  TMemoryStream target;
  try {
    clipboard.PasteStream(kFormat, target);
    ADD_FAILURE() << "no error";
  } catch (const EClipboardException& e) {
    // This is the message for a format the clipboard does not hold.
    EXPECT_STREQ(e.what(), "Буфер обмена не содержит данных в необходимом формате");
  }
}

} // namespace
