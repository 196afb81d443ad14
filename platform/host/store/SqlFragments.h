#pragma once
// Names and statement fragments on their way into SQL: every table, column and index name is checked
// and quoted, and the host's fragment syntax ([Name], ? placeholders, comparisons) is translated token by
// token, so that nothing from outside can change what a statement does. Failures raise EKorvanHostError
// before anything reaches the database.

#include <string>
#include <string_view>
#include <vector>

// Raises EKorvanHostError when aName cannot name a column or an index: empty, longer than 128
// characters, not UTF-8, blank at either end, or holding a control character or one of [ ] " ' ` ; ,
void CheckSqlName(std::string_view aName);
// CheckSqlName, and the prefixes the database keeps for itself ("sqlite_", "gpkg_", "rtree_",
// "korvan_") are refused as well.
void CheckTableName(std::string_view aName);
// The name passes CheckTableName: a name the store read back may reach SQL.
bool IsCheckedTableName(std::string_view aName);
// The checked name in double quotes.
std::string QuoteSqlName(std::string_view aName);
// A name the store builds from checked parts (it may be longer than a name from outside) in double quotes;
// an empty name or one holding '"' or NUL raises, since it could not stay one name.
std::string QuoteStoreName(std::string_view aName);

// A condition translated to SQL.
struct TSqlCondition {
  std::string Sql;          // empty for an empty condition
  int ParamCount = 0;       // number of ? placeholders
  // Columns compared for equality with a placeholder when the condition has no OR: the lookups the
  // store keeps an index for.
  std::vector<std::string> EqualityColumns;
};

// A condition of names ([Name] or plain words), ? placeholders, numbers, the operators = <> != < <= > >=,
// parentheses and the words AND, OR, NOT, IS, NULL, LIKE.
TSqlCondition TranslateCondition(std::string_view aText);
// "[A],[B]" or "A, B": the names in order; "*" gives an empty list when anAllowStar is set.
std::vector<std::string> ParseFieldList(std::string_view aText, bool anAllowStar);
// "[A]=?,[B]=?": the assigned names in order; every value must be a placeholder.
std::vector<std::string> ParseAssignments(std::string_view aText);
// "?,?,?": the number of placeholders; nothing else is accepted.
int ParsePlaceholders(std::string_view aText);
