/*
 * Tests for TKorvanID and TFieldID: how Assign turns id text into a space and a number, which
 * texts give the null id, and how each IsEqualID picks the rule it compares by. The Make helper
 * builds ids through Assign so the equality cases fit in one table. Field-id cases are checked in
 * both directions, so every row also shows that the comparison is symmetric.
 */
#include <gtest/gtest.h>

#include "KorvanLib/Model/KorvanIDs.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"

namespace {

const char* const kGuidText = "{0A1B2C3D-0000-1111-2222-333344445555}";

TEST(KorvanIDs, AssignParsesIdTextsStrictly) {
  TKorvanID id;
  // Twelve hex digits split as four for the space and eight for the number: "0001" gives IdSpace 1
  // and "0000000a" gives Number 10. ToString writes upper-case hex, so lower-case input comes back
  // as "00010000000A".
  id.Assign("00010000000a", "Parcel", kGuidText, "ident");
  EXPECT_EQ(id.ID.IdSpace, 1);
  EXPECT_EQ(id.ID.Number, 10u);
  EXPECT_EQ(id.ID.ToString(), "00010000000A");
  EXPECT_EQ(TGUIDEx::ToString(id.Guid), kGuidText);
  EXPECT_EQ(id.Identity, "ident");

  // The empty text, "NOID" and "NOID" with surrounding blanks all give the null id without
  // raising, and the name is still assigned.
  for (const char* nullText : {"", "NOID", " NOID "}) {
    id.Assign(nullText, "x");
    EXPECT_TRUE(id.ID.IsEmpty()) << nullText;
    EXPECT_EQ(id.Name, "x");
  }

  id = TKorvanID::CreateFrom("0001000000FF", "Parcel");
  // The id starts with a valid value so the check after the catch shows what a failed Assign
  // leaves behind: an empty id, not the previous one. The message quotes the text in brackets.
  try {
    id.Assign("xyz", "lost");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid identifier: [xyz]");
  }
  EXPECT_TRUE(id.IsEmpty());
  // Eleven hex digits are rejected, so NeedLocalID wants the full twelve-digit form.
  EXPECT_THROW(TKorvanID::NeedLocalID("0001000000F"), Exception);
  EXPECT_NO_THROW(TKorvanID::NeedLocalID("0001000000FF"));
}

TEST(KorvanIDs, UnparsableGuidTextGivesTheEmptyGuid) {
  TKorvanID id;
  // Unlike bad id text, unparsable GUID text does not raise; it gives the empty GUID and leaves
  // the id set.
  id.Assign("0001000000FF", "n", "not a guid", "");
  EXPECT_TRUE(TGUIDEx::IsEmptyGUID(id.Guid));
  EXPECT_FALSE(id.IsEmpty());
  EXPECT_TRUE(TKorvanID::Empty().IsEmpty());
  // An id carrying only a name does not count as empty.
  EXPECT_FALSE(TKorvanID::CreateFromName("n").IsEmpty());
}

TKorvanID Make(const char* anID, const char* aName, const char* aGuid = "", const char* anIdentity = "") {
  TKorvanID id;
  id.Assign(anID, aName, aGuid, anIdentity);
  return id;
}

TEST(KorvanIDs, IsEqualIDDecidesByTheOtherId) {
  const char* const otherGuid = "{0A1B2C3D-0000-1111-2222-333344449999}";
  struct TCase {
    const char* Rule;
    TKorvanID Own, Other;
    bool Equal;
  };
  // The rows show the rule depends on what Other carries: an id in Other is compared by id, so a
  // null own id fails. Without an id in Other, GUIDs decide when both have one, names decide
  // otherwise and are case-sensitive, and identity decides when names are empty. A fully empty
  // Other matches only a null own id.
  const TCase cases[] = {
      {"ids equal", Make("0001000000FF", "a"), Make("0001000000ff", "b"), true},
      {"ids differ in space", Make("0002000000FF", "a"), Make("0001000000FF", "a"), false},
      {"other id set, own null", Make("", "Parcel"), Make("0001000000FF", "Parcel"), false},
      {"own id set, other has a name", Make("0001000000FF", "Parcel"), Make("", "Parcel"), true},
      {"both guids", Make("", "a", kGuidText), Make("", "b", kGuidText), true},
      {"both guids differ", Make("", "a", kGuidText), Make("", "a", otherGuid), false},
      {"only other guid: names", Make("", "a"), Make("", "a", kGuidText), true},
      {"names are case-sensitive", Make("", "Parcel"), Make("", "parcel"), false},
      {"identity", Make("", "", "", "X1"), Make("", "", "", "X1"), true},
      {"identity case", Make("", "", "", "X1"), Make("", "", "", "x1"), false},
      {"empty other, own null", Make("", "a"), TKorvanID(), true},
      {"empty other, own set", Make("0001000000FF", ""), TKorvanID(), false},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Own.IsEqualID(c.Other), c.Equal) << c.Rule;
}

TEST(KorvanIDs, FieldIdentity) {
  auto field = [](const char* aName, const char* aCaption) {
    TFieldID result;
    result.Assign(aName, aCaption);
    return result;
  };
  struct TCase {
    TFieldID A, B;
    bool Equal;
  };
  // Names compare case-insensitively. When one name is empty, captions decide, also
  // case-insensitively for Cyrillic. A name never matches a caption of the same text, and two ids
  // that are both empty are unequal.
  const TCase cases[] = {
      {field("Parcel", "x"), field("parcel", "y"), true},
      {field("AREA", ""), field("", "AREA"), false},
      {field("", "Площадь"), field("", "ПЛОЩАДЬ"), true},
      {field("A", "Cap"), field("B", "Cap"), false},
      {field("", "Cap"), field("B", "Cap"), true},
      {field("", ""), field("", ""), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.A.NameOrCaption() + " / " + c.B.NameOrCaption());
    EXPECT_EQ(c.A.IsEqualID(c.B), c.Equal);
    EXPECT_EQ(c.B.IsEqualID(c.A), c.Equal);
  }
  // NameOrCaption gives the name when there is one and the caption otherwise.
  EXPECT_EQ(TFieldID::CreateFromCaption("Cap").NameOrCaption(), "Cap");
  EXPECT_EQ(field("N", "Cap").NameOrCaption(), "N");
}

} // namespace
