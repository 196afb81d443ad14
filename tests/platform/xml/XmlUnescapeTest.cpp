/*
 * Checks XmlUnescape against a table of inputs: each entity decodes once, so an escaped ampersand
 * yields a literal entity, while upper-case or unterminated forms and plain text pass through.
 */
#include "platform/xml/XmlUnescape.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlUnescape, RunsFivePassesInOrder) {
  struct TCase {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"&lt;b&gt;", "<b>"},
      {"&amp;lt;", "&lt;"},
      {"&amp;amp;", "&amp;"},
      {"&apos;x&apos; &quot;y&quot;", "'x' \"y\""},
      {"a &AMP; b &amp; c", "a &AMP; b & c"},
      {"no entities", "no entities"},
      {"&lt", "&lt"},
      {"", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(XmlUnescape(c.Text), c.Expected) << c.Text;
}

} // namespace
