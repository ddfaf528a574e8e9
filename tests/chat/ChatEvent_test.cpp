/*
 * Checks the exact HTML that `renderHtml` gives for one event, one viewer and one text format. Two
 * helpers build the events, a table pairs them with a viewer, a format and the expected markup,
 * and a single test walks the table. The viewer matters because the wording, the sender's CSS
 * class and the highlight of the body depend on who is looking.
 */
#include "ChatEvent.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RenderCase {
  // Shown by the trace when the row fails; it takes no part in the comparison.
  const char* what;
  ChatEvent event;
  const char* viewer;
  // Decides how a message body is treated. User names are escaped under both Plain and XHTML, as
  // the two logout rows for the same name show.
  Wt::TextFormat format;
  const char* expected;
};

// The arguments follow the constructor's order, so a rename gives the third and a message the
// fourth. `fromUTF8` states the encoding of the bytes; a WString made straight from a C string
// would be read in Wt's default encoding instead.
ChatEvent event(ChatEvent::Type type, const char* user, const char* newName = "",
                const char* message = "")
{
  return ChatEvent(type, Wt::WString::fromUTF8(user), Wt::WString::fromUTF8(newName),
                   Wt::WString::fromUTF8(message));
}

// Fills the place of the new name, so that the text lands in the last argument.
ChatEvent message(const char* user, const char* text)
{
  return event(ChatEvent::Message, user, "", text);
}

constexpr auto XHTML = Wt::TextFormat::XHTML;
constexpr auto Plain = Wt::TextFormat::Plain;

// The highlight looks for the viewer's name as a plain substring, so "al" is found in "see you
// all" while "Al" is not. The search must see the text before escaping: "hi a&b!" holds "a&b", but
// no longer does once the ampersand is escaped. In the byte row the viewer is the first two of the
// message's five three-byte sequences, and the whole body is wrapped, not just the matching part.
const RenderCase renderCases[] = {
    {"a login never says You", event(ChatEvent::Login, "ann"), "ann", XHTML,
     "<span class='chat-info'>ann joined.</span>"},
    {"a login escapes the name", event(ChatEvent::Login, "<b>x</b> & co"), "bob", XHTML,
     "<span class='chat-info'>&lt;b&gt;x&lt;/b&gt; &amp; co joined.</span>"},
    {"own logout", event(ChatEvent::Logout, "ann"), "ann", XHTML,
     "<span class='chat-info'>You logged out.</span>"},
    {"other's logout", event(ChatEvent::Logout, "a<b"), "bob", Plain,
     "<span class='chat-info'>a&lt;b logged out.</span>"},
    {"other's logout as XHTML", event(ChatEvent::Logout, "a<b"), "bob", XHTML,
     "<span class='chat-info'>a&lt;b logged out.</span>"},
    {"a part of the name is another viewer", event(ChatEvent::Logout, "ann"), "an", XHTML,
     "<span class='chat-info'>ann logged out.</span>"},
    {"rename seen by the old name", event(ChatEvent::Rename, "ann", "bob"), "ann", XHTML,
     "<span class='chat-info'>You are now known as bob.</span>"},
    {"rename seen by the new name", event(ChatEvent::Rename, "ann", "bob"), "bob", XHTML,
     "<span class='chat-info'>You are now known as bob.</span>"},
    {"rename seen by another", event(ChatEvent::Rename, "ann", "bob"), "carl", XHTML,
     "<span class='chat-info'>ann is now known as bob.</span>"},
    {"rename seen by the empty name", event(ChatEvent::Rename, "ann", "bob"), "", XHTML,
     "<span class='chat-info'>ann is now known as bob.</span>"},
    {"rename escapes both names", event(ChatEvent::Rename, "a<b", "c&d"), "carl", XHTML,
     "<span class='chat-info'>a&lt;b is now known as c&amp;d.</span>"},
    {"message to another", message("ann", "hello"), "bob", XHTML,
     "<span class='chat-user'>ann:</span>hello"},
    {"own message", message("ann", "hello"), "ann", XHTML,
     "<span class='chat-self'>ann:</span>hello"},
    {"a message naming its sender seen by another", message("ann", "ann here"), "bob", XHTML,
     "<span class='chat-user'>ann:</span>ann here"},
    {"a message seen by the one it names", message("ann", "hi bob"), "bob", XHTML,
     "<span class='chat-user'>ann:</span><span class='chat-highlight'>hi bob</span>"},
    {"highlight inside a word", message("bob", "see you all"), "al", XHTML,
     "<span class='chat-user'>bob:</span><span class='chat-highlight'>see you all</span>"},
    {"highlight is case-sensitive", message("bob", "see you all"), "Al", XHTML,
     "<span class='chat-user'>bob:</span>see you all"},
    {"the empty viewer is in every message", message("bob", "hi"), "", XHTML,
     "<span class='chat-user'>bob:</span><span class='chat-highlight'>hi</span>"},
    {"own name in own message", message("ann", "I am ann"), "ann", Plain,
     "<span class='chat-self'>ann:</span><span class='chat-highlight'>I am ann</span>"},
    {"highlight looks at the text as typed", message("bob", "hi a&b!"), "a&b", Plain,
     "<span class='chat-user'>bob:</span><span class='chat-highlight'>hi a&amp;b!</span>"},
    {"highlight compares UTF-8 bytes",
     message("bob", "\xe0\xb8\xaa\xe0\xb8\xa1\xe0\xb8\x8a\xe0\xb8\xb2\xe0\xb8\xa2"),
     "\xe0\xb8\xaa\xe0\xb8\xa1", XHTML,
     "<span class='chat-user'>bob:</span><span class='chat-highlight'>"
     "\xe0\xb8\xaa\xe0\xb8\xa1\xe0\xb8\x8a\xe0\xb8\xb2\xe0\xb8\xa2</span>"},
    {"bold kept as XHTML", message("<i>eve</i>", "<b>bold</b>"), "bob", XHTML,
     "<span class='chat-user'>&lt;i&gt;eve&lt;/i&gt;:</span><b>bold</b>"},
    {"bold escaped as plain text", message("<i>eve</i>", "<b>bold</b>"), "bob", Plain,
     "<span class='chat-user'>&lt;i&gt;eve&lt;/i&gt;:</span>&lt;b&gt;bold&lt;/b&gt;"},
    {"any format but XHTML escapes the body", message("ann", "<b>x</b>"), "bob",
     Wt::TextFormat::UnsafeXHTML, "<span class='chat-user'>ann:</span>&lt;b&gt;x&lt;/b&gt;"},
    {"newlines stay as they are", message("ann", "one\ntwo"), "bob", Plain,
     "<span class='chat-user'>ann:</span>one\ntwo"},
    {"an unknown kind renders as nothing", event(static_cast<ChatEvent::Type>(7), "ann"), "ann",
     XHTML, ""},
};

} // namespace

TEST(ChatEventTest, RendersEveryKindForItsViewer)
{
  for (const RenderCase& c : renderCases) {
    SCOPED_TRACE(c.what);
    // `toUTF8` gives a std::string, so the comparison is by content, and one changed quote or
    // space in the markup fails the row. EXPECT rather than ASSERT lets the remaining rows run.
    EXPECT_EQ(c.event.renderHtml(Wt::WString::fromUTF8(c.viewer), c.format).toUTF8(), c.expected);
  }
}
