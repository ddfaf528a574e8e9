#include "LaunchArguments.h"

#include <boost/filesystem.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <iostream>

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
