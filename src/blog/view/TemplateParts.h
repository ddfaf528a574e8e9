#ifndef BLOG_VIEW_TEMPLATE_PARTS_H
#define BLOG_VIEW_TEMPLATE_PARTS_H

#include <string>
#include <vector>

/// The message template `key` of the current session's bundles cut at its variables: even
/// entries are markup, odd ones variable names (`${tr:...}` and the other functions already
/// resolved). For drawings that write a template's markup around values of their own.
///
/// Call it while a session runs.
std::vector<std::string> templateParts(const char* key);

#endif
