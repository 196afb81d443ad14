/*
 * Splits host statement fragments into tokens (names, keywords, placeholders, numbers, operators,
 * commas, stars) and checks every name as it is read. Each public function then walks the token
 * list for one fragment shape: a condition is rebuilt as SQL with re-quoted names, and field
 * lists, assignments and placeholder lists are checked by position. Only tokens of these kinds
 * reach the output, so quotes, semicolons and comment marks have no token and raise. Every failure
 * raises EKorvanHostError naming the fragment and the reason.
 */
#include "platform/host/store/SqlFragments.h"

#include <cstring>

#include "platform/korvan/Korvan_TLB.h"
#include "platform/text/CodePages.h"

namespace {

[[noreturn]] void NameError(std::string_view aName, std::string_view aReason) {
  throw EKorvanHostError(Format("Недопустимое имя \"%s\": %s", {aName, aReason}));
}

[[noreturn]] void FragmentError(std::string_view aText, std::string_view aReason) {
  throw EKorvanHostError(Format("Недопустимый фрагмент запроса \"%s\": %s", {aText, aReason}));
}

// Only ASCII letters of the text are lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view aText, std::string_view aPrefix) {
  if (aText.size() < aPrefix.size()) return false;
  for (size_t i = 0; i < aPrefix.size(); ++i) {
    char c = aText[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != aPrefix[i]) return false;
  }
  return true;
}

// Bytes from 0x80 up count as word characters, so UTF-8 names tokenize as plain words.
// CheckSqlName then checks that they are valid UTF-8.
bool IsWordStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsWordChar(unsigned char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum TTokenKind { tkName, tkKeyword, tkParam, tkNumber, tkOperator, tkComma, tkStar };

struct TToken {
  TTokenKind Kind;
  std::string Text; // the name, the upper-case keyword, the number or the operator
};

// Upper-cases ASCII letters only; for example, "like" becomes "LIKE" and is a keyword.
bool IsKeyword(std::string_view aWord, std::string& anUpper) {
  static const char* const Keywords[] = {"AND", "OR", "NOT", "IS", "NULL", "LIKE"};
  anUpper.clear();
  for (char c : aWord) anUpper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  for (const char* k : Keywords)
    if (anUpper == k) return true;
  return false;
}

std::vector<TToken> Tokenize(std::string_view aText) {
  std::vector<TToken> tokens;
  size_t i = 0;
  const size_t n = aText.size();
  while (i < n) {
    char c = aText[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '[') {
      // The first ']' ends the name. "[a]]" raises rather than being read as an escaped bracket.
      size_t close = aText.find(']', i + 1);
      if (close == std::string_view::npos) FragmentError(aText, "имя не закрыто символом ']'");
      std::string_view name = aText.substr(i + 1, close - i - 1);
      if (close + 1 < n && aText[close + 1] == ']')
        FragmentError(aText, "имя не должно содержать ']'");
      if (name.find('[') != std::string_view::npos) FragmentError(aText, "имя не должно содержать '['");
      // A bracketed name may hold inner spaces but must still pass every other CheckSqlName rule.
      CheckSqlName(name);
      tokens.push_back({tkName, std::string(name)});
      i = close + 1;
    } else if (IsWordStart(static_cast<unsigned char>(c))) {
      size_t start = i;
      while (i < n && IsWordChar(static_cast<unsigned char>(aText[i]))) ++i;
      std::string_view word = aText.substr(start, i - start);
      std::string upper;
      if (IsKeyword(word, upper)) {
        tokens.push_back({tkKeyword, upper});
      } else {
        // A word that is not one of the six keywords is a name.
        CheckSqlName(word);
        tokens.push_back({tkName, std::string(word)});
      }
    } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(aText[i + 1]))) {
      size_t start = i;
      while (i < n && IsDigit(aText[i])) ++i;
      if (i < n && aText[i] == '.') {
        ++i;
        while (i < n && IsDigit(aText[i])) ++i;
      }
      if (i < n && (aText[i] == 'e' || aText[i] == 'E')) {
        // An 'e' not followed by digits moves i back to the mark, so the check below sees the 'e'
        // and raises. For example, "1e" raises, while "2e+3" is one number.
        size_t mark = i++;
        if (i < n && (aText[i] == '+' || aText[i] == '-')) ++i;
        if (i >= n || !IsDigit(aText[i])) {
          i = mark;
        } else {
          while (i < n && IsDigit(aText[i])) ++i;
        }
      }
      // "1abc" raises instead of being read as the number 1 followed by a name.
      if (i < n && IsWordChar(static_cast<unsigned char>(aText[i])))
        FragmentError(aText, "число сливается с именем");
      tokens.push_back({tkNumber, std::string(aText.substr(start, i - start))});
    } else if (c == '?') {
      tokens.push_back({tkParam, "?"});
      ++i;
    } else if (c == ',') {
      tokens.push_back({tkComma, ","});
      ++i;
    } else if (c == '*') {
      tokens.push_back({tkStar, "*"});
      ++i;
    } else if (c == '(' || c == ')' || c == '=') {
      tokens.push_back({tkOperator, std::string(1, c)});
      ++i;
    } else if (c == '<' || c == '>' || c == '!') {
      std::string op(1, c);
      // This yields <=, >=, != or <>. A lone '!' raises.
      if (i + 1 < n && (aText[i + 1] == '=' || (c == '<' && aText[i + 1] == '>'))) op += aText[i + 1];
      if (op == "!") FragmentError(aText, "неожиданный символ '!'");
      tokens.push_back({tkOperator, op});
      i += op.size();
    } else {
      // Everything else raises, including quotes, ';', '-', '+' and a '.' that is not followed by
      // a digit.
      FragmentError(aText, Format("неожиданный символ '%s'", {std::string_view(&aText[i], 1)}));
    }
  }
  return tokens;
}

} // namespace

void CheckSqlName(std::string_view aName) {
  if (aName.empty()) NameError(aName, "имя не должно быть пустым");
  // Strict: overlong forms, surrogates and code points above U+10FFFF are not UTF-8.
  if (!IsValidUtf8(aName)) NameError(aName, "имя не является допустимым текстом UTF-8");
  if (Utf8Length(aName) > 128) NameError(aName, "имя не должно быть длиннее 128 символов");
  if (aName.front() == ' ' || aName.back() == ' ') NameError(aName, "имя не должно начинаться или заканчиваться пробелом");
  for (char c : aName) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) NameError(aName, "имя не должно содержать управляющих символов");
    if (std::strchr("[]\"'`;,", c) != nullptr)
      NameError(aName, Format("имя не должно содержать символ '%s'", {std::string_view(&c, 1)}));
  }
}

void CheckTableName(std::string_view aName) {
  CheckSqlName(aName);
  // Case-insensitive, so "SQLITE_x" and "Korvan_t" are both refused.
  for (const char* prefix : {"sqlite_", "gpkg_", "rtree_", "korvan_"})
    if (StartsWithNoCase(aName, prefix))
      NameError(aName, Format("имена, начинающиеся с \"%s\", зарезервированы базой данных", {prefix}));
}

// Turns the raise of CheckTableName into false.
bool IsCheckedTableName(std::string_view aName) {
  try {
    CheckTableName(aName);
    return true;
  } catch (const EKorvanHostError&) {
    return false;
  }
}

// CheckSqlName already refuses the empty name and '"' that QuoteStoreName would reject.
std::string QuoteSqlName(std::string_view aName) {
  CheckSqlName(aName);
  return QuoteStoreName(aName);
}

std::string QuoteStoreName(std::string_view aName) {
  if (aName.empty()) NameError(aName, "имя не должно быть пустым");
  for (char c : aName)
    if (c == '"' || c == '\0')
      NameError(aName, c == '"' ? "имя не должно содержать символ '\"'" : "имя не должно содержать символ NUL");
  std::string result;
  result.reserve(aName.size() + 2);
  result += '"';
  result += aName;
  result += '"';
  return result;
}

// Tokens are rebuilt one space apart with names quoted. For example, "[A]=? and b>1" gives "A" = ?
// AND "b" > 1 (with A and b in double quotes), ParamCount 1 and EqualityColumns {A}. Empty text
// gives an empty Sql and 0 parameters. Token order beyond parentheses is not checked here; SQLite
// judges the rebuilt text when it is prepared.
TSqlCondition TranslateCondition(std::string_view aText) {
  TSqlCondition result;
  std::vector<TToken> tokens = Tokenize(aText);
  bool hasOr = false;
  int depth = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TToken& t = tokens[i];
    switch (t.Kind) {
    case tkComma: FragmentError(aText, "условие не должно содержать ','");
    case tkStar: FragmentError(aText, "условие не должно содержать '*'");
    case tkName: result.Sql += QuoteSqlName(t.Text); break;
    case tkParam:
      result.Sql += '?';
      ++result.ParamCount;
      break;
    case tkKeyword:
      if (t.Text == "OR") hasOr = true;
      result.Sql += t.Text;
      break;
    case tkOperator:
      if (t.Text == "(") ++depth;
      // A ')' with no open '(' raises at once. An unclosed '(' is caught after the loop.
      if (t.Text == ")" && --depth < 0) FragmentError(aText, "несбалансированные скобки");
      result.Sql += t.Text;
      break;
    case tkNumber: result.Sql += t.Text; break;
    }
    if (i + 1 < tokens.size()) result.Sql += ' ';
    // Only the form name = ? is recorded; "? = [A]" and "[A] = 1" are not.
    if (t.Kind == tkName && i + 2 < tokens.size() && tokens[i + 1].Text == "=" && tokens[i + 2].Kind == tkParam)
      result.EqualityColumns.push_back(t.Text);
  }
  if (depth != 0) FragmentError(aText, "несбалансированные скобки");
  // Any OR, even one inside parentheses, empties the list.
  if (hasOr) result.EqualityColumns.clear();
  return result;
}

// Tokens must alternate name, comma, name. An even count means a trailing comma; for example, "A,
// B," has 4 tokens and raises. Empty text raises "no field". "*" raises unless anAllowStar is set,
// and then it gives an empty list.
std::vector<std::string> ParseFieldList(std::string_view aText, bool anAllowStar) {
  std::vector<TToken> tokens = Tokenize(aText);
  std::vector<std::string> names;
  if (anAllowStar && tokens.size() == 1 && tokens[0].Kind == tkStar) return names;
  for (size_t i = 0; i < tokens.size(); ++i) {
    bool wantName = i % 2 == 0;
    if (wantName && tokens[i].Kind != tkName) FragmentError(aText, "ожидается имя поля");
    if (!wantName && tokens[i].Kind != tkComma) FragmentError(aText, "между именами полей ожидается ','");
    if (wantName) names.push_back(tokens[i].Text);
  }
  if (names.empty()) FragmentError(aText, "не указано ни одного поля");
  if (tokens.size() % 2 == 0) FragmentError(aText, "после ',' ожидается имя поля");
  return names;
}

// Reads name = ? triples separated by commas. For example, "[A]=?,[B]=?" has 7 tokens: a triple at
// 0, a comma at 3, a triple at 4. With "[A]=?," the comma is the last token and raises.
std::vector<std::string> ParseAssignments(std::string_view aText) {
  std::vector<TToken> tokens = Tokenize(aText);
  std::vector<std::string> names;
  size_t i = 0;
  while (i < tokens.size()) {
    // Fewer than three tokens left also raises here.
    if (i + 2 >= tokens.size() || tokens[i].Kind != tkName || tokens[i + 1].Text != "=" ||
        tokens[i + 2].Kind != tkParam)
      FragmentError(aText, "присваивания должны иметь вид [Поле]=?");
    names.push_back(tokens[i].Text);
    i += 3;
    if (i < tokens.size()) {
      if (tokens[i].Kind != tkComma || i + 1 == tokens.size()) FragmentError(aText, "между присваиваниями ожидается ','");
      ++i;
    }
  }
  if (names.empty()) FragmentError(aText, "не присвоено ни одного поля");
  return names;
}

// Tokens must alternate placeholder, comma. "?,?" gives 2, while empty text (count 0) and "?," (2
// tokens) raise.
int ParsePlaceholders(std::string_view aText) {
  std::vector<TToken> tokens = Tokenize(aText);
  int count = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    bool wantParam = i % 2 == 0;
    if (wantParam && tokens[i].Kind != tkParam) FragmentError(aText, "значениями могут быть только параметры ?");
    if (!wantParam && tokens[i].Kind != tkComma) FragmentError(aText, "между параметрами ожидается ','");
    if (wantParam) ++count;
  }
  if (count == 0 || tokens.size() % 2 == 0) FragmentError(aText, "ожидается параметр");
  return count;
}
