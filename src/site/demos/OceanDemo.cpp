#include "Demonstrations.h"

#include "ZeroDelayTimer.h"

#include <Wt/WApplication.h>

namespace {

// The elements the WebAssembly program's loader looks for (spinner, status, progress, canvas),
// and the style that keeps its canvas at the size it draws.
const char* const kOceanFragment =
    "\n    <div class=\"spinner\" id='spinner'></div>\n    <div class=\"emscripten\" "
    "id=\"status\">Downloading...</div>\n    <div class=\"emscripten\">\n      <progress "
    "value=\"0\" max=\"100\" id=\"progress\" hidden=1></progress>\n    </div>\n    <canvas "
    "class=\"emscripten\" id=\"canvas\" width=\"960\"  height=\"720\" "
    "></canvas>\n    <caption>A webassembly program. If "
    "you are using mobile phone, please use \"Request destop site\" to reveal all the "
    "view.</caption>\n<style>\n@media screen  {\n  #canvas {\n    max-width: 960px;\n    "
    "max-height: 720px;\n    min-width: 960px;\n    min-height: 720px;\n    user-zoom: "
    "fixed;\n    min-zoom: 1.0;\n    max-zoom: 1.0;\n    zoom: 1.0;\n  }\n}\n</style>\n";

} // namespace

std::unique_ptr<Wt::WTemplate> createOceanDemo()
{
  auto demo = std::make_unique<Wt::WTemplate>();
  Wt::WApplication::instance()->useStyleSheet("/css/webasm.css", "all");
  startZeroDelayTimer([] { Wt::WApplication::instance()->require("webasm/Ocean.js", ""); });
  demo->setTemplateText(kOceanFragment, Wt::TextFormat::UnsafeXHTML);
  demo->addStyleClass("center-text");
  demo->setHeight(1000);
  // The page's policy runs no event-handler attributes, so the program's canvas keeps the
  // context menu away through a listener.
  demo->doJavaScript("var c=document.getElementById('canvas');if(c)c.addEventListener("
                     "'contextmenu',function(e){e.preventDefault();});");
  return demo;
}
