#pragma once

// Reads the calls that scripts sent to the browser make, for tests of widgets that draw
// through a script (charts, maps).

#include <boost/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

/// The JSON arguments after `call` (e.g. "Wt3DChart.render('id',") up to the closing ");" of
/// that statement, each call in `script` in order.
inline std::vector<boost::json::value> callArguments(const std::string& script,
                                                     const std::string& call)
{
  std::vector<boost::json::value> result;
  for (auto at = script.find(call); at != std::string::npos; at = script.find(call, at + 1)) {
    const auto begin = at + call.size();
    boost::json::stream_parser parser;
    std::size_t used = 0;
    boost::system::error_code error;
    used = parser.write_some(script.data() + begin, script.size() - begin, error);
    if (!parser.done())
      parser.finish(error);
    if (error || script.compare(begin + used, 2, ");") != 0)
      throw std::runtime_error("no JSON argument after " + call);
    result.push_back(parser.release());
  }
  return result;
}
