/*
 * Searches a text for a pattern and returns the first group, or throws with an excerpt.
 */
#include "FirstMatch.h"

#include <stdexcept>

std::string firstMatch(const std::string& text, const std::regex& pattern, const char* what)
{
  std::smatch match;
  if (!std::regex_search(text, match, pattern))
    throw std::runtime_error(std::string("no ") + what + " in: " + text.substr(0, 400));
  return match[1].str();
}
