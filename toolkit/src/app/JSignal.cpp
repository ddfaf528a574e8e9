/*
 * Registers each signal with the running application's session for the signal's lifetime, and
 * builds the JavaScript statement that emits it.
 */
#include <Wt/WJavaScript.h>

#include <Wt/WApplication.h>
#include <Wt/WObject.h>

#include "app/WebSession.h"

#include <stdexcept>

namespace Wt {

JSignalBase::JSignalBase(WObject* sender, const std::string& name) : sender_(sender), name_(name)
{
  WApplication* app = WApplication::instance();
  if (!app)
    throw std::logic_error("JSignal \"" + name + "\" must be created while its application runs");
  app->session().addJSignal(this);
}

JSignalBase::~JSignalBase()
{
  // With no application running there is no session to reach, so nothing is unregistered.
  if (WApplication* app = WApplication::instance())
    app->session().removeJSignal(this);
}

namespace detail {

std::string jsSignalCall(const WObject* sender, const std::string& name,
                         const std::vector<std::string>& argumentLiterals)
{
  // Arguments are pasted verbatim, so each must already be a JavaScript literal.
  std::string call = "Wt.emit('" + sender->id() + "'," + WString(name).jsStringLiteral();
  for (const auto& argument : argumentLiterals)
    call += "," + argument;
  return call + ");";
}

} // namespace detail

} // namespace Wt
