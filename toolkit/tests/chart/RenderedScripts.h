#pragma once

// Renders a widget as the first page would and reads the calls its scripts make.

#include <Wt/WWidget.h>

#include "ScriptCalls.h"
#include "widgets/RenderContext.h"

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
