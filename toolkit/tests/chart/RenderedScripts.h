#pragma once

// Renders a widget as the first page would and reads the calls its scripts make.

#include <Wt/WWidget.h>

#include "widgets/RenderContext.h"

#include <boost/json.hpp>

#include <string>
#include <vector>

struct RenderedWidget {
  std::string html;
  std::vector<std::string> scripts;

  /// All the scripts, in order.
  std::string script() const
  {
    std::string all;
    for (const auto& s : scripts)
      all += s + "\n";
    return all;
  }
};

inline RenderedWidget renderWidget(Wt::WWidget& widget)
{
  Wt::detail::RenderContext context(nullptr);
  RenderedWidget result;
  result.html = context.html(widget);
  result.scripts = context.takeScripts();
  return result;
}

/// The JSON arguments after `call` (e.g. "Wt3DChart.render('id',") up to the closing ");" of
/// that statement, each call in `script` in order.
inline std::vector<boost::json::value> callArguments(const std::string& script, const std::string& call)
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
