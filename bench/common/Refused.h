#pragma once

#include <stdexcept>

// The server turned a page away or lost its session: a 429 or 503 answer, an event answered
// otherwise than 200, or an answer that asks the page to reload. What a visitor would notice.
class Refused : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
