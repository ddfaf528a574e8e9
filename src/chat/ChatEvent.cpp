/*
 * Turns one chat event into the XHTML line a given viewer sees. The constructor renders the
 * bystander's form once; renderHtml works out how the event concerns the viewer, hands back that
 * stored text when it does not and XHTML is wanted, and otherwise renders afresh. Nothing here
 * changes a member after construction, so the stored text cannot go stale.
 */
#include "ChatEvent.h"

#include <Wt/WWebWidget.h>

#include <string>

namespace {

// Markup characters escaped, newlines kept as they are.
std::string escaped(const Wt::WString& text)
{
  return Wt::WWebWidget::escapeText(text, false).toUTF8();
}

// Puts `content` into the markup as it is, so callers escape names before passing them in.
std::string infoSpan(const std::string& content)
{
  return "<span class='chat-info'>" + content + "</span>";
}

} // namespace

// `bystanderXhtml_` must stay declared after the other members: members are initialised in
// declaration order, and `render` reads the others.
ChatEvent::ChatEvent(Type type, const Wt::WString& user, const Wt::WString& newName,
                     const Wt::WString& message)
    : type_(type), user_(user), newName_(newName), message_(message),
      bystanderXhtml_(render(Viewpoint{}, Wt::TextFormat::XHTML))
{
}

ChatEvent::Viewpoint ChatEvent::viewpointOf(const Wt::WString& viewer) const
{
  Viewpoint viewpoint;
  viewpoint.isUser = viewer == user_;
  viewpoint.isNewName = viewer == newName_;
  // The viewer's name is looked up in the text as typed, not in its escaped form, so that a
  // name with markup characters still matches.
  viewpoint.isMentioned =
      type_ == Message && message_.toUTF8().find(viewer.toUTF8()) != std::string::npos;
  return viewpoint;
}

Wt::WString ChatEvent::renderHtml(const Wt::WString& viewer, Wt::TextFormat format) const
{
  const Viewpoint viewpoint = viewpointOf(viewer);
  const bool bystander = !viewpoint.isUser && !viewpoint.isNewName && !viewpoint.isMentioned;
  if (bystander && format == Wt::TextFormat::XHTML)
    return bystanderXhtml_;
  return render(viewpoint, format);
}

Wt::WString ChatEvent::render(const Viewpoint& viewpoint, Wt::TextFormat format) const
{
  switch (type_) {
  case Login:
    return Wt::WString::fromUTF8(infoSpan(escaped(user_) + " joined."));
  case Logout: {
    const std::string who = viewpoint.isUser ? std::string("You") : escaped(user_);
    return Wt::WString::fromUTF8(infoSpan(who + " logged out."));
  }
  case Rename: {
    // Both names count as the renamed user: when ann becomes bob, viewers called ann and bob both
    // read "You are now known as bob."
    const std::string who = viewpoint.isNewName || viewpoint.isUser ? std::string("You are")
                                                                    : escaped(user_) + " is";
    return Wt::WString::fromUTF8(infoSpan(who + " now known as " + escaped(newName_) + "."));
  }
  case Message: {
    const std::string senderClass = viewpoint.isUser ? "chat-self" : "chat-user";
    const std::string prefix = "<span class='" + senderClass + "'>" + escaped(user_) + ":</span>";
    const std::string body =
        format == Wt::TextFormat::XHTML ? message_.toUTF8() : escaped(message_);
    if (viewpoint.isMentioned)
      return Wt::WString::fromUTF8(prefix + "<span class='chat-highlight'>" + body + "</span>");
    return Wt::WString::fromUTF8(prefix + body);
  }
  }
  // Reached only when `type_` holds none of the four enumerators, since each case returns.
  return {};
}
