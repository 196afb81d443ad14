/*
 * Checks small helpers from GisTypes: TID text conversion and its twelve-character limit, strict
 * parsing in TIDToBinId, the reserved ID and SIMID field names, the defaults set by
 * TCreateAttrs::Init, and name tables indexed by enum ordinals.
 */
#include <gtest/gtest.h>

#include "KorvanLib/Model/GisTypes.h"

namespace {

TEST(GisTypes, TIDKeepsTwelveCharacters) {
  EXPECT_EQ(TIDToStr(StrToTID("0001000000FF")), "0001000000FF");
  // Longer input is cut to its first twelve characters rather than rejected.
  EXPECT_EQ(TIDToStr(StrToTID("0001000000FF77")), "0001000000FF");
  // Characters, not UTF-8 bytes: the short string holds one byte per ANSI character.
  EXPECT_EQ(TIDToStr(StrToTID("ЖЖЖЖЖЖЖЖЖЖЖЖЖ")), "ЖЖЖЖЖЖЖЖЖЖЖЖ");
  EXPECT_TRUE(StrToTID("").IsEmpty());
}

TEST(GisTypes, TIDToBinIdParsesStrictly) {
  // The twelve characters split into id space 1 and number 10, and the lower-case "a" is accepted.
  const TBinId id = TIDToBinId(StrToTID("00010000000a"));
  EXPECT_EQ(id.IdSpace, 1);
  EXPECT_EQ(id.Number, 10u);
  // "NOID" yields an empty id without error, while other text that cannot be parsed throws, with
  // the text quoted in brackets in the message.
  EXPECT_TRUE(TIDToBinId(StrToTID("NOID")).IsEmpty());
  try {
    TIDToBinId(StrToTID("xyz"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid identifier: [xyz]");
  }
}

TEST(GisTypes, ReservedFieldNames) {
  struct TCase {
    const char* Name;
    bool IsID, IsSIMID;
  };
  // Matching ignores case but must be exact: a trailing space or an extra letter does not match,
  // and the empty name is a user field name.
  for (const TCase& c : {TCase{"ID", true, false}, TCase{"Id", true, false}, TCase{"simid", false, true},
                         TCase{"SIMID ", false, false}, TCase{"IDX", false, false}, TCase{"", false, false}}) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(IsIDFieldName(c.Name), c.IsID);
    EXPECT_EQ(IsSIMIDFieldName(c.Name), c.IsSIMID);
    EXPECT_EQ(IsKeyFieldName(c.Name), c.IsID || c.IsSIMID);
    EXPECT_EQ(IsUserFieldName(c.Name), !(c.IsID || c.IsSIMID));
  }
}

TEST(GisTypes, CreateAttrsInitResetsEveryField) {
  // Every field starts away from its default, so the test fails if Init leaves any field unset.
  TCreateAttrs attrs{ctArcTo, ctCloseByArc, true, true, 7, 3};
  attrs.Init();
  EXPECT_EQ(attrs.LineType, ctLineTo);
  EXPECT_EQ(attrs.ClosingType, ctMoveTo);
  EXPECT_FALSE(attrs.Ortho);
  EXPECT_FALSE(attrs.ClosingOrtho);
  EXPECT_EQ(attrs.MaxPointCount, 0);
  EXPECT_EQ(attrs.MinPointCount, 1);
}

TEST(GisTypes, NameTablesFollowTheOrdinals) {
  EXPECT_STREQ(HorAlignNames[tpfHorRight], "Right");
  EXPECT_STREQ(VerAlignNames[tpfVerBottom], "Bottom");
  EXPECT_STREQ(PaintMethodNames[ppmVertexFirst], "SymbolFirstToNext");
  EXPECT_STREQ(PaintMethodNames[ppmArrow], "Arrow");
  EXPECT_EQ(kotStyleModifier, 24);
}

} // namespace
