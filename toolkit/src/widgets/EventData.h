#pragma once

// What the browser sent with one event.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <string>

namespace Wt::detail {

/// The `"e"` (DOM event details) and `"args"` (signal arguments) members of one event the
/// browser posted. Accessors throw `std::invalid_argument` for a missing or mistyped member.
class EventData {
public:
  EventData() = default;
  explicit EventData(const boost::json::object& event);

  std::size_t argumentCount() const { return args_.size(); }
  const boost::json::value& argument(std::size_t index) const;

  /// Fields of the DOM event (0 / false when absent).
  int intField(const char* name) const;
  bool boolField(const char* name) const;
  std::string stringField(const char* name) const;

private:
  boost::json::array args_;
  boost::json::object details_;
};

} // namespace Wt::detail
