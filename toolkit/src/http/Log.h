#pragma once

#include "http/Configuration.h"

#include <string_view>

namespace Wt::detail {

/// Sets the level below which `log` drops messages (the configuration's log level).
void setLogLevel(LogLevel level);

/// Writes one line "<time> [<level>] <message>" to standard error when `level` is enabled.
/// Thread safe. Never pass secrets (property values, cookies, bodies) here.
void log(LogLevel level, std::string_view message);

} // namespace Wt::detail
