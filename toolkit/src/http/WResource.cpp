/*
 * Gives each resource a shared gate that is closed on destruction; by default, handling a request
 * at once is declined.
 */
#include <Wt/WResource.h>

#include "http/ResourceGate.h"

namespace Wt {

WResource::WResource() : gate_(std::make_shared<detail::ResourceGate>()) {}

WResource::~WResource()
{
  beingDeleted();
}

bool WResource::handleRequestAtOnce(const Http::Request&, Http::Response&)
{
  return false;
}

void WResource::beingDeleted()
{
  gate_->closeAndWait();
}

} // namespace Wt
