/*
 * Tests the helpers that turn user-supplied names, conditions, field lists, assignments and
 * placeholder lists into SQL text. Names are checked and then quoted in double quotes, and table
 * names also refuse reserved prefixes. Conditions are rewritten token by token into normalised
 * SQL, and the rewrite counts the ? parameters and notes the equality columns usable for a lookup.
 * Every rejection is an EKorvanHostError, and the tests match fragments of its message rather than
 * the whole text.
 */
#include <gtest/gtest.h>

#include "platform/host/store/SqlFragments.h"
#include "platform/korvan/Korvan_TLB.h"

namespace {

// Cyrillic, inner spaces, underscore, hyphen and dollar are accepted, and quoting only wraps the
// name, with nothing escaped inside.
TEST(SqlFragments, NamesAreCheckedAndQuoted) {
  for (const char* good : {"CODE", "Кадастровый номер", "Loc_Address-1", "a$b"}) {
    EXPECT_NO_THROW(CheckSqlName(good)) << good;
    EXPECT_EQ(QuoteSqlName(good), std::string("\"") + good + "\"");
  }
  struct TCase {
    std::string Name;
    const char* Reason;
  };
  // Each bad name has a fragment its message must hold besides the common prefix: the offending
  // character in quotes, or a word naming emptiness, a leading space, control characters, broken
  // UTF-8 or the 128 limit, which 129 characters exceed.
  const TCase bad[] = {
      {"", "пустым"},
      {"a]b", "']'"},
      {"a[b", "'['"},
      {"x;DROP TABLE t", "';'"},
      {"it's", "'''"},
      {"say\"hi\"", "'\"'"},
      {"a`b", "'`'"},
      {"a,b", "','"},
      {" lead", "пробелом"},
      {"tab\there", "управляющих"},
      {"bad\xC3", "UTF-8"},
      {std::string(129, 'x'), "128"},
  };
  // A name that is not refused is reported with ADD_FAILURE and the loop goes on; an exception of
  // another type would escape the test.
  for (const auto& c : bad) {
    try {
      CheckSqlName(c.Name);
      ADD_FAILURE() << "accepted " << c.Name;
    } catch (const EKorvanHostError& e) {
      EXPECT_NE(e.Message().find("Недопустимое имя"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.Reason), std::string::npos) << e.Message();
    }
  }
}

// Valid multi-byte sequences pass, and each byte string listed below must be refused.
TEST(SqlFragments, NamesMustBeStrictUtf8) {
  EXPECT_NO_THROW(CheckSqlName("\xF0\x9F\x97\xBA map \xEF\xBF\xBD"));
  // The literal is split before "b" because a hex escape would otherwise absorb that letter as
  // another digit.
  for (const char* bad : {"\xC0\xAF", "a\xE0\x80\xAF" "b", "\xF0\x80\x80\xAF", // overlong forms
                          "\xED\xA0\x80", "\xED\xBF\xBF",                     // surrogates
                          "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF",     // beyond U+10FFFF
                          "\xE2\x82", "\x80"})                                 // cut or stray
    EXPECT_THROW(CheckSqlName(bad), EKorvanHostError) << bad;
}

// A store name may hold characters CheckSqlName refuses, such as ';', but a double quote, a NUL
// byte or an empty string throws. The three-argument string keeps the NUL that a plain literal
// would stop at.
TEST(SqlFragments, StoreNamesCannotLeaveTheirQuotes) {
  EXPECT_EQ(QuoteStoreName("korvan_idx_1_a_b;c"), "\"korvan_idx_1_a_b;c\"");
  for (const std::string& bad : {std::string("IX\"; DROP TABLE korvan_areas; --"), std::string("a\0b", 3), std::string()})
    EXPECT_THROW(QuoteStoreName(bad), EKorvanHostError) << bad;
}

TEST(SqlFragments, TableNamesKeepReservedPrefixesOut) {
  EXPECT_NO_THROW(CheckTableName("Parcels"));
  for (const char* reserved : {"sqlite_master", "GPKG_contents", "rtree_x", "Korvan_objects"})
    EXPECT_THROW(CheckTableName(reserved), EKorvanHostError) << reserved;
}

// The rewrite upper-cases keywords, puts single spaces between tokens and quotes both bracketed
// and bare names. Only columns compared to ? with = under AND count as lookups: CODE counts, NAME
// compared with <> does not, an OR clears them, and empty text gives empty SQL with no parameters.
TEST(SqlFragments, ConditionsTranslateTokenByToken) {
  struct TCase {
    const char* Text;
    const char* Sql;
    int Params;
    std::vector<std::string> Lookups;
  };
  const TCase cases[] = {
      {"[CadastralNumber]=?", "\"CadastralNumber\" = ?", 1, {"CadastralNumber"}},
      {"[CODE] = ? and NAME<>?", "\"CODE\" = ? AND \"NAME\" <> ?", 2, {"CODE"}},
      {"([A]>=1.5e3 OR [B] is not null) AND [C] LIKE ?", "( \"A\" >= 1.5e3 OR \"B\" IS NOT NULL ) AND \"C\" LIKE ?", 1, {}},
      {"[Имя поля]=?", "\"Имя поля\" = ?", 1, {"Имя поля"}},
      // either side of an OR may match, so no one column decides the lookup
      {"[A]=? OR [B]=?", "\"A\" = ? OR \"B\" = ?", 2, {}},
      {"", "", 0, {}},
  };
  for (const auto& c : cases) {
    TSqlCondition r = TranslateCondition(c.Text);
    EXPECT_EQ(r.Sql, c.Sql) << c.Text;
    EXPECT_EQ(r.ParamCount, c.Params) << c.Text;
    EXPECT_EQ(r.EqualityColumns, c.Lookups) << c.Text;
  }
}

// Literals in either quote, separators, comments, unbalanced brackets or parentheses, bare lists,
// names starting with a digit, unknown operators and ';' inside brackets are refused. Each message
// must begin with the prefix, not merely contain it.
TEST(SqlFragments, ConditionsRefuseAnythingOutsideTheSyntax) {
  for (const char* bad : {"[CODE]='x'", "[CODE]=?; DROP TABLE t", "[a]]b]=?", "[CODE=?", "[A]=? -- x",
                          "[A]=?)", "([A]=?", "[A]=\"x\"", "[A], [B]", "1abc=?", "[A]!?", "[a;b]=?"}) {
    try {
      TranslateCondition(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const EKorvanHostError& e) {
      EXPECT_TRUE(e.Message().find("Недопустим") == 0) << e.Message();
    }
  }
}

// ParseFieldList strips brackets and outer spaces, and '*' gives an empty list only when its
// second argument is true. ParseAssignments returns the column of each [name]=? pair, and
// ParsePlaceholders counts comma-separated ? marks. Literals, trailing commas and missing
// separators are refused.
TEST(SqlFragments, FieldListsAssignmentsAndPlaceholders) {
  EXPECT_EQ(ParseFieldList("[CODE],[NAME]", false), (std::vector<std::string>{"CODE", "NAME"}));
  EXPECT_EQ(ParseFieldList(" ID ", false), (std::vector<std::string>{"ID"}));
  EXPECT_TRUE(ParseFieldList("*", true).empty());
  for (const char* bad : {"*", "", "[A],", "[A] [B]", "[A],?", "count(*)"})
    EXPECT_THROW(ParseFieldList(bad, false), EKorvanHostError) << bad;

  EXPECT_EQ(ParseAssignments("[NAME]=?, [X] = ?"), (std::vector<std::string>{"NAME", "X"}));
  for (const char* bad : {"[NAME]=1", "[NAME]=?,", "[NAME]", "[A]=? [B]=?", ""})
    EXPECT_THROW(ParseAssignments(bad), EKorvanHostError) << bad;

  EXPECT_EQ(ParsePlaceholders("?,?"), 2);
  EXPECT_EQ(ParsePlaceholders(" ? "), 1);
  for (const char* bad : {"?,", "?,1", "", "??"}) EXPECT_THROW(ParsePlaceholders(bad), EKorvanHostError) << bad;
}

} // namespace
