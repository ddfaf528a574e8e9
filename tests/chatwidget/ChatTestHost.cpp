/*
 * Gives the chat widget tests their one shared web server, and turns object ids and name sets into
 * plain numbers and strings that matchers can compare.
 */
#include "ChatTestHost.h"

#include <Wt/WServer.h>

#include <stdexcept>

Wt::WServer& chatTestWebServer()
{
  // Built at the first call; later calls return the same server.
  static std::unique_ptr<Wt::WServer> server = [] {
    std::vector<std::string> args = {"chatwidget_tests",
                                     "--docroot",
                                     ORVANTA_SOURCE_DIR "/docroot",
                                     "--approot",
                                     ORVANTA_SOURCE_DIR "/approot",
                                     "--http-address",
                                     "127.0.0.1",
                                     "--http-port",
                                     "0"};
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    return std::make_unique<Wt::WServer>(static_cast<int>(argv.size()), argv.data());
  }();
  return *server;
}

long long objectNumber(const std::string& id)
{
  // "o", six digits of the session's prefix, then the count, all in base 62.
  static const std::string digits =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // Eight characters leave at least one digit for the count.
  if (id.size() < 8 || id[0] != 'o' || id.find_first_not_of(digits, 1) != std::string::npos)
    throw std::invalid_argument("not an object id: " + id);
  // Counting starts at index 7, past the o and the prefix: a count of 1A gives 1 * 62 + 10 = 72.
  long long number = 0;
  for (std::size_t i = 7; i < id.size(); ++i)
    number = number * 62 + static_cast<long long>(digits.find(id[i]));
  return number;
}

std::vector<std::string> namesOf(const UserNameSet& names)
{
  std::vector<std::string> result;
  for (const Wt::WString& name : names)
    result.push_back(name.toUTF8());
  return result;
}
