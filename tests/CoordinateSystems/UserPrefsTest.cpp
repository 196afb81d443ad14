/*
 * Checks the preference store's contract: the shared null store answers every read with the
 * caller's default and keeps no writes, while a memory-backed store saves each typed value as text
 * and parses it back. Further cases fix the text written for each type, how integers, booleans and
 * doubles are parsed, and how rectangle and point texts are scanned component by component, with
 * unreadable parts falling back to the defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Libraries/CoordinateSystems/UserPrefs.h"
#include "tests/CoordinateSystems/MemoryPrefs.h"

namespace {

// Compares the four edges one by one; every TRect result below is checked with it.
bool SameRect(const TRect& a, const TRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

TEST(UserPrefs, BaseStoreKeepsNothingAndGivesDefaults) {
  // Puts on the null store echo their value but store nothing, so each get below returns its
  // default.
  TUserPrefs* prefs = TUserPrefs::Null();
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(TUserPrefs::PrefsOrNull(nullptr), prefs);
  EXPECT_EQ(prefs->PutStr("a", "x"), "x");
  EXPECT_EQ(prefs->GetStr("a", "d"), "d");
  EXPECT_FALSE(prefs->IsExist("a"));
  EXPECT_EQ(prefs->PutInt("i", 5), 5);
  EXPECT_EQ(prefs->GetInt("i", -7), -7);
  EXPECT_TRUE(prefs->PutBool("b", true));
  EXPECT_FALSE(prefs->GetBool("b", false));
  // Both defaults are tried to show that the result follows the default, not the value put.
  EXPECT_TRUE(prefs->GetBool("b", true));
  // Defaults come back exactly, also those a 15-digit text would change.
  for (double d : {1.0 / 3, 0.1 + 0.2, -1e-300, 1.5707963267948966, 0.0})
    EXPECT_EQ(prefs->GetDouble("d", d), d);
  // NaN never compares equal to itself, so this default is checked with isnan instead of
  // EXPECT_EQ.
  EXPECT_TRUE(std::isnan(prefs->GetDouble("d", std::numeric_limits<double>::quiet_NaN())));
  const TRect r{1, 2, 3, 4};
  EXPECT_TRUE(SameRect(prefs->GetRect("r", r), r));
  const TDRect dr = DRectMake(0.5, 1, 2, 3);
  EXPECT_TRUE(DRectEquals(prefs->GetDRect("r", dr), dr));
  const TDPoint p{1.25, -2};
  const TDPoint q = prefs->GetDPoint("p", p);
  EXPECT_EQ(q.X, p.X);
  EXPECT_EQ(q.Y, p.Y);

  TRef<TMemoryPrefs> own = MakeRef<TMemoryPrefs>();
  EXPECT_EQ(TUserPrefs::PrefsOrNull(own.Get()), own.Get());
  EXPECT_EQ(TUserPrefs::Ensure(own.Get()).Get(), own.Get());
  // Given null, Ensure creates a new store instead of handing back the shared null one that
  // PrefsOrNull gives.
  TRef<TUserPrefs> fresh = TUserPrefs::Ensure(nullptr);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh.Get(), prefs);
}

TEST(UserPrefs, TypedValuesRoundTripThroughText) {
  TRef<TMemoryPrefs> prefs = MakeRef<TMemoryPrefs>();
  prefs->PutInt("i", -42);
  prefs->PutBool("t", true);
  prefs->PutBool("f", false);
  prefs->PutDouble("d", 1.5);
  prefs->PutRect("r", TRect{-5, 20, 300, 400});
  // Its text is not checked because the written form of 3e-7 and 4e20 is not pinned down; it is
  // read back below.
  prefs->PutDRect("dr", DRectMake(-1.5, 2, 3e-7, 4e20));
  prefs->PutDPoint("p", TDPoint{0.25, -8});
  EXPECT_EQ(prefs->FValues["i"], "-42");
  EXPECT_EQ(prefs->FValues["t"], "1");
  EXPECT_EQ(prefs->FValues["f"], "0");
  EXPECT_EQ(prefs->FValues["d"], "1.5");
  EXPECT_EQ(prefs->FValues["r"], "-5 20 300 400");
  EXPECT_EQ(prefs->FValues["p"], "0.25 -8");

  EXPECT_TRUE(prefs->IsExist("i"));
  EXPECT_EQ(prefs->GetInt("i", 0), -42);
  EXPECT_TRUE(prefs->GetBool("t", false));
  EXPECT_FALSE(prefs->GetBool("f", true));
  EXPECT_EQ(prefs->GetDouble("d", 0), 1.5);
  EXPECT_TRUE(SameRect(prefs->GetRect("r", TRect{}), TRect{-5, 20, 300, 400}));
  const TDRect dr = prefs->GetDRect("dr", DRectMake(0, 0, 0, 0));
  EXPECT_EQ(dr.X1, -1.5);
  EXPECT_EQ(dr.Y1, 2);
  // The tiny and the huge component may lose their last bits in text, so only near equality is
  // required.
  EXPECT_DOUBLE_EQ(dr.X2, 3e-7);
  EXPECT_DOUBLE_EQ(dr.Y2, 4e20);
  const TDPoint p = prefs->GetDPoint("p", TDPoint{0, 0});
  EXPECT_EQ(p.X, 0.25);
  EXPECT_EQ(p.Y, -8);

  prefs->Remove("i");
  EXPECT_FALSE(prefs->IsExist("i"));
}

TEST(UserPrefs, TextReadingRules) {
  TRef<TMemoryPrefs> prefs = MakeRef<TMemoryPrefs>();
  struct TIntCase {
    const char* Text;
    int32_t Expected;
  };
  // A sign, leading spaces and "$" or "0x" hex are accepted; a fraction, empty text, any trailing
  // character including a space, or a value past 32 bits yields the default 99.
  const TIntCase intCases[] = {{"17", 17},  {"+3", 3},    {"-8", -8},         {"  5", 5},
                               {"$1F", 31}, {"0x10", 16}, {"1.5", 99},        {"", 99},
                               {"12a", 99}, {"5 ", 99},   {"99999999999", 99}};
  for (const TIntCase& c : intCases) {
    prefs->PutStr("i", c.Text);
    EXPECT_EQ(prefs->GetInt("i", 99), c.Expected) << c.Text;
  }
  struct TBoolCase {
    const char* Text;
    bool Expected;
  };
  // Only "1" is true; everything else, even "true" and the empty text, reads as false rather than
  // as the default true.
  for (const TBoolCase& c : {TBoolCase{"1", true}, {"0", false}, {"true", false}, {"-1", false}, {"", false}}) {
    prefs->PutStr("b", c.Text);
    EXPECT_EQ(prefs->GetBool("b", true), c.Expected) << c.Text;
  }
  // Comma and dot both work as the decimal separator, and surrounding spaces are skipped.
  for (const char* text : {"1,5", "1.5", " 1.5 "}) {
    prefs->PutStr("d", text);
    EXPECT_EQ(prefs->GetDouble("d", 0), 1.5) << text;
  }
  prefs->PutStr("d", "abc");
  // Unlike the integer reader, an unreadable double throws instead of returning the default.
  EXPECT_THROW(prefs->GetDouble("d", 0), EConvertError);
}

TEST(UserPrefs, RectangleScanStopsAtTheFirstUnreadableComponent) {
  TRef<TMemoryPrefs> prefs = MakeRef<TMemoryPrefs>();
  const TRect def{1, 2, 3, 4};
  struct TCase {
    const char* Text;
    TRect Expected;
  };
  // Components fill Left, Top, Right, Bottom in order, and the scan stops at the first that fails,
  // leaving the rest at the default: "10 x 300 400" keeps 10 and takes 2, 3, 4 from def. In
  // "10-20" the minus starts the second number, while a lone "-" fails at once; text after the
  // fourth component is ignored.
  for (const TCase& c : {TCase{"10 20 300 400", {10, 20, 300, 400}},
                         {"10 20", {10, 20, 3, 4}},
                         {"-5 20 300 400", {-5, 20, 300, 400}},
                         {"x 20 300 400", def},
                         {"10 x 300 400", {10, 2, 3, 4}},
                         {"\t10\n20  30 40 tail", {10, 20, 30, 40}},
                         {"10-20 30 40", {10, -20, 30, 40}},
                         {"- 20 300 400", def},
                         {"", def}}) {
    prefs->PutStr("r", c.Text);
    EXPECT_TRUE(SameRect(prefs->GetRect("r", def), c.Expected)) << c.Text;
  }

  const TDRect ddef{-1, -2, -3, -4};
  struct TDCase {
    const char* Text;
    TDRect Expected;
  };
  // Doubles follow the same scan: "+1 . 3 4" keeps only 1, "1e" gives 1 and stops, "NAN" is not
  // read as a number, and a fifth value is ignored.
  for (const TDCase& c : {TDCase{"1.5 2,5 -3e2 4E-1", {1.5, 2.5, -300, 0.4}},
                          {"1 2", {1, 2, -3, -4}},
                          {"+1 . 3 4", {1, -2, -3, -4}},
                          {"1e 2 3 4", {1, -2, -3, -4}},
                          {"NAN 1 2 3", ddef},
                          {"1 2 3 4 5", {1, 2, 3, 4}}}) {
    prefs->PutStr("dr", c.Text);
    const TDRect r = prefs->GetDRect("dr", ddef);
    EXPECT_TRUE(DRectEquals(r, c.Expected)) << c.Text << " -> " << r.X1 << " " << r.Y1 << " " << r.X2 << " "
                                            << r.Y2;
  }
  // The comma acts as a decimal separator inside one component, so X becomes 7.25 and Y stays at
  // its default 9.
  prefs->PutStr("p", "7,25");
  const TDPoint p = prefs->GetDPoint("p", TDPoint{0, 9});
  EXPECT_EQ(p.X, 7.25);
  EXPECT_EQ(p.Y, 9);
}

} // namespace
