#pragma once

#include <Wt/WGlobal.h>
#include <Wt/WString.h>

#include <cstdint>

/// One thing that happened in the chat room: a user joined, left, changed name or said
/// something. A plain copyable value; the chat server builds it and hands a copy to every
/// connected client, which renders it for its own user with `renderHtml`.
///
/// The XHTML rendering for a bystander is made once, by the constructor, so that the lines
/// thousands of sessions show for one event share one text. A const event may be rendered
/// and copied from several threads at once.
class ChatEvent {
public:
  enum Type : std::int32_t { Login = 0, Logout = 1, Rename = 2, Message = 3 };

  /// `user` is the name the event is about (the sender of a message, the old name of a
  /// rename); `newName` is set only for `Rename`, `message` only for `Message`, exactly as
  /// typed.
  ChatEvent(Type type, const Wt::WString& user, const Wt::WString& newName = {},
            const Wt::WString& message = {});

  Type type() const { return type_; }
  const Wt::WString& user() const { return user_; }
  const Wt::WString& newName() const { return newName_; }
  const Wt::WString& message() const { return message_; }

  /// The event as an XHTML fragment for the user named `viewer`: the viewer is addressed as
  /// "You" where the event is about them, and a message that contains the viewer's name (exact
  /// bytes, anywhere) is wrapped in a "chat-highlight" span. Names are always escaped. The
  /// message body is kept as typed for `Wt::TextFormat::XHTML` and escaped for any other
  /// format, so a client that finds the XHTML form refused can fall back to the plain form.
  /// An unknown type renders as the empty string. For a bystander (a viewer who is neither
  /// `user()` nor `newName()` and, for a message, is not mentioned in it) the XHTML form is a
  /// copy of the one made by the constructor.
  Wt::WString renderHtml(const Wt::WString& viewer, Wt::TextFormat format) const;

private:
  // How the event concerns one viewer: all false for a bystander.
  struct Viewpoint {
    bool isUser = false;
    bool isNewName = false;
    bool isMentioned = false;
  };

  Type type_;
  Wt::WString user_;
  Wt::WString newName_;
  Wt::WString message_;
  Wt::WString bystanderXhtml_;

  Viewpoint viewpointOf(const Wt::WString& viewer) const;
  Wt::WString render(const Viewpoint& viewpoint, Wt::TextFormat format) const;
};
