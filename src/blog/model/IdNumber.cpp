/*
 * Reads a whole text as an id: "12" gives 12, "12x" gives -1.
 */
#include "IdNumber.h"

long long parseIdNumber(const std::string& text)
{
  std::size_t end = 0;
  long long result = std::stoll(text, &end);
  return end == text.size() ? result : -1;
}
