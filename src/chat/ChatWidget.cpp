/*
 * Starts the chat inside a host page. The constructor reduces the request's "div" parameter to a
 * checked name, which serves as the JavaScript class, the popup's id and the element to bind to.
 * It connects the login signal to the popup before it queues the script that may emit that signal.
 * The name goes into the script unquoted, so it has to pass through javaScriptClassFor first.
 */
#include "ChatWidget.h"

#include "PopupChatWidget.h"

#include <Wt/WEnvironment.h>
#include <Wt/WMessageResourceBundle.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

namespace {

const char* const kDefaultJavaScriptClass = "div";

// Words that cannot stand as a variable name in the scripts the application writes.
constexpr std::array<std::string_view, 46> kReservedWords = {
    "await",     "break",  "case",     "catch",  "class",      "const",   "continue",  "debugger",
    "default",   "delete", "do",       "else",   "enum",       "export",  "extends",   "false",
    "finally",   "for",    "function", "if",     "implements", "import",  "in",        "instanceof",
    "interface", "let",    "new",      "null",   "package",    "private", "protected", "public",
    "return",    "static", "super",    "switch", "this",       "throw",   "true",      "try",
    "typeof",    "var",    "void",     "while",  "with",       "yield"};

bool isIdentifierStart(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Accepts "chat_1"; refuses "1chat" for its leading digit, "my-chat" for the hyphen and "class" as
// a reserved word. The empty test comes first because `front()` needs a character.
bool isPlainIdentifier(const std::string& name)
{
  if (name.empty() || !isIdentifierStart(name.front()))
    return false;
  if (!std::all_of(name.begin(), name.end(),
                   [](char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }))
    return false;
  return std::find(kReservedWords.begin(), kReservedWords.end(), name) == kReservedWords.end();
}

} // namespace

std::string ChatWidget::javaScriptClassFor(const std::string* value)
{
  return value && isPlainIdentifier(*value) ? *value : kDefaultJavaScriptClass;
}

ChatWidget::ChatWidget(const Wt::WEnvironment& environment, SimpleChatServer& server)
    : Wt::WApplication(environment), loginSignal_(this, "login")
{
  setCssTheme("");
  useStyleSheet("chatwidget.css", "all");
  useStyleSheet("chatwidget_ie6.css", "lt IE 7");
  messageResourceBundle().use(appRoot() + "simplechat", true);

  const std::string div = javaScriptClassFor(environment.getParameter("div"));
  setJavaScriptClass(div);

  auto popup = std::make_unique<PopupChatWidget>(server, div);
  // Kept because the move below empties `popup`, while the signal and the script still need the
  // widget.
  PopupChatWidget* chat = popup.get();
  bindWidget(std::move(popup), div);

  loginSignal_.connect(chat, &PopupChatWidget::hostLogin);

  const std::string& k = javaScriptClass();
  // With the name "chat", a global `chatUser` that is set is emitted as the login name.
  doJavaScript("if (window." + k + "User) " + k + ".emit(" + k + ", 'login', " + k + "User);" +
                   "document.body.appendChild(" + chat->jsRef() + ");",
               true);
}

ChatWidget::~ChatWidget() = default;
