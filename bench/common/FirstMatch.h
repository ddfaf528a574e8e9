#pragma once

#include <regex>
#include <string>

/// The first group of `pattern`'s first match in `text`, for picking ids out of the pages and
/// answers the benchmarks' visitors get; throws std::runtime_error naming `what` (and showing
/// the start of `text`) when there is none.
std::string firstMatch(const std::string& text, const std::regex& pattern, const char* what);
