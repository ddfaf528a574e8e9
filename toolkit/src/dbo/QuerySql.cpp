// Reading the parts of the SQL that Session::query() is given.

#include <Wt/Dbo/Dbo.h>

#include <algorithm>
#include <cctype>

namespace Wt {
namespace Dbo {
namespace detail {

namespace {

std::string lower(const std::string& text)
{
  // Changes bytes in place, so a position found in the lowered copy is valid in the original text
  // too.
  std::string result = text;
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

bool isWordChar(char c)
{
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Like find, but only where `word` stands as a whole word outside quotes and parentheses.
std::size_t findWord(const std::string& lowered, const std::string& word, std::size_t from = 0)
{
  char quote = 0;
  int depth = 0;
  for (std::size_t i = from; i < lowered.size(); ++i) {
    char c = lowered[i];
    if (quote) {
      // A doubled quote inside a literal closes it and opens it again at once, so 'it''s' is
      // skipped as a whole.
      if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (c == '(' || c == ')') {
      depth += c == '(' ? 1 : -1;
      continue;
    }
    // The neighbours on both sides are checked, so "from" is not found in "from_date" or
    // "valid_from".
    if (depth == 0 && lowered.compare(i, word.size(), word) == 0 &&
        (i == 0 || !isWordChar(lowered[i - 1])) &&
        (i + word.size() == lowered.size() || !isWordChar(lowered[i + word.size()])))
      return i;
  }
  return std::string::npos;
}

std::string trim(const std::string& text)
{
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos)
    return std::string();
  auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

} // namespace

std::size_t findFromClause(const std::string& sql)
{
  std::size_t from = findWord(lower(sql), "from");
  if (from == std::string::npos || from == 0)
    return std::string::npos;
  // Gives the position of the character before the word, so the rest keeps its separator: "select
  // u from user u" has "from" at 9 and yields 8.
  return from - 1;
}

std::string selectList(const std::string& sql, std::size_t from, bool& distinct)
{
  std::string head = trim(sql.substr(0, from));
  std::string lowered = lower(head);
  if (lowered.compare(0, 7, "select ") != 0)
    throw Exception("Dbo: query(): expected the SQL to start with \"select\": \"" + sql + "\"");
  std::string list = trim(head.substr(7));
  // For "select distinct u" the list is "distinct u" here; the flag is set and "u" remains.
  distinct = lower(list).compare(0, 9, "distinct ") == 0;
  if (distinct)
    list = trim(list.substr(9));
  bool quoted = list.size() >= 2 && list.front() == '"' && list.back() == '"';
  // An unquoted alias may hold word characters only, so "u.id" and "a, b" are refused.
  if (list.empty() || (!quoted && !std::all_of(list.begin(), list.end(), isWordChar)))
    throw Exception("Dbo: query(): an object query selects one table alias, not \"" + list + "\"");
  return list;
}

std::size_t findClauseSuffix(const std::string& from)
{
  std::string lowered = lower(from);
  // npos is the largest value of its type, so the first match always replaces it, and it is what
  // remains when no clause is found.
  std::size_t result = std::string::npos;
  for (const char* word : {"group", "order", "limit"}) {
    std::size_t at = findWord(lowered, word);
    // Keeps the earliest match, whatever the order of the words tried: "where x = 1 order by y
    // limit 5" has "order" at 12 and "limit" at 23, and gives 12.
    if (at != std::string::npos && at < result)
      result = at;
  }
  return result;
}

std::size_t findTopLevelWord(const std::string& text, const char* word)
{
  return findWord(lower(text), word);
}

} // namespace detail
} // namespace Dbo
} // namespace Wt
