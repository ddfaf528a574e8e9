#pragma once

#include <memory>

namespace Wt {

namespace Http {
class Request;
class Response;
} // namespace Http

namespace detail {
class ResourceGate;
}

/// Something the server answers at a fixed path (see `WServer::addResource`).
///
/// `handleRequest` is called concurrently from the application threads: an implementation only
/// reads its members or protects them itself. A derived class must call `beingDeleted()` first
/// thing in its destructor, so that no request runs while its members are being destroyed.
class WResource {
public:
  WResource();

  /// Calls `beingDeleted()` (too late for members of derived classes, hence the rule above).
  virtual ~WResource();

  WResource(const WResource&) = delete;
  WResource& operator=(const WResource&) = delete;

  /// Writes the answer to one request. An exception thrown here becomes a 500 answer.
  virtual void handleRequest(const Http::Request& request, Http::Response& response) = 0;

  /// Tried first, on the network thread that read the request: a resource that can answer
  /// at once from what it holds in memory (no database, no waiting on a lock held for long)
  /// writes the answer and returns true, which spares the hand-over to an application thread;
  /// otherwise it leaves `response` alone and returns false, and `handleRequest` runs. The
  /// default returns false. Called concurrently; an exception becomes a 500 answer.
  virtual bool handleRequestAtOnce(const Http::Request& request, Http::Response& response);

  /// Blocks until the requests in flight have finished; later requests get 503 without
  /// reaching this object. Idempotent; must not be called from inside `handleRequest`.
  void beingDeleted();

  /// Toolkit-internal: the gate the server passes requests through.
  const std::shared_ptr<detail::ResourceGate>& gate() const { return gate_; }

private:
  std::shared_ptr<detail::ResourceGate> gate_;
};

} // namespace Wt
