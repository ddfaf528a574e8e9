#include "LaunchArguments.h"

#include <boost/filesystem.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

// The JSON reader recurses once per level of nesting, and so does the tree it builds: deeper
// files are refused before they are read. The file itself is one flat object.
constexpr int maxNesting = 64;

void checkNesting(const boost::filesystem::path& file)
{
  std::ifstream in(file.string(), std::ios::binary);
  int depth = 0;
  bool inString = false;
  for (std::istreambuf_iterator<char> at(in), end; at != end; ++at) {
    const char c = *at;
    if (inString) {
      if (c == '\\' && ++at == end)
        break;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxNesting)
        throw std::runtime_error(file.filename().string() + ": nested deeper than " +
                                 std::to_string(maxNesting) + " levels");
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}

} // namespace

LaunchArguments::LaunchArguments(int argc, char** argv)
{
  namespace fs = boost::filesystem;

  const fs::path executable = fs::system_complete(fs::path(argv[0]));
  const fs::path argumentFile = executable.parent_path() / "arguments.json";

  if (!fs::exists(fs::status(argumentFile))) {
    std::cout << "arguments.json does not existed" << std::endl;
    arguments_.assign(argv, argv + argc);
    return;
  }

  checkNesting(argumentFile);
  boost::property_tree::ptree tree;
  boost::property_tree::read_json(argumentFile.generic_string(), tree);

  arguments_.push_back(argv[0]);
  for (std::size_t i = 0; i < fileOptions_.size(); ++i) {
    // The server reads but never writes its arguments; the option names are literals.
    arguments_.push_back(const_cast<char*>(fileOptions_[i]));
    values_[i] = tree.get<std::string>(fileOptions_[i]);
    arguments_.push_back(values_[i].data());
  }
}
