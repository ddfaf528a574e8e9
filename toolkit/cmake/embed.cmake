# Writes OUT: a C++ source defining SYMBOL() as a map from file name to contents.
set(body "")
foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME)
  file(READ ${file} content HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" content "${content}")
  # Split the literal so that no single string literal grows past compiler limits.
  string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){2000})" "\\1\"\n\"" content "${content}")
  string(APPEND body "    {\"${name}\", std::string_view(\n\"${content}\", sizeof(\n\"${content}\") - 1)},\n")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from ${FILES}\n#include <map>\n#include <string>\n#include <string_view>\n\nnamespace Wt::detail {\n\nconst std::map<std::string, std::string_view>& ${SYMBOL}()\n{\n  static const std::map<std::string, std::string_view> files{\n${body}  };\n  return files;\n}\n\n} // namespace Wt::detail\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
