#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

/// The update number ("n") of a push of the runtime's protocol: the text must be one JSON
/// object (checked whole, as the browser's parser would) with a whole number under "n" at its
/// top level. None for anything else, a page's reload request among them. Reads the text once
/// and builds no document: a load client calls it for every push of thousands of visitors.
std::optional<std::int64_t> pushNumber(std::string_view push);
