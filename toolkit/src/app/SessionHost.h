#pragma once

// The sessions of a server's entry points: creation, one strand per session, events, server
// push over WebSockets, expiry, limits and shutdown.

#include "http/ApplicationHost.h"

#include <memory>

namespace Wt::detail {

/// The `ApplicationHostFactory` of the application layer (installed by WApplication.cpp).
std::unique_ptr<ApplicationHost> createSessionHost(WServer& server);

} // namespace Wt::detail
