#pragma once

// What the toolkit undoes when an event of an application session fails, without knowing what
// it undoes: the mapping layer's sessions made while an application session's code runs
// register here, and the application layer asks them to roll back when a handler throws.

#include <memory>
#include <vector>

namespace Wt::detail {

/// Something that can discard what a failed event left uncommitted. Called on the thread of
/// the application session, never concurrently with the object's own use.
class FailedEventRecovery {
public:
  virtual void recoverFromFailedEvent() noexcept = 0;

protected:
  ~FailedEventRecovery() = default;
};

/// The recoveries of one application session. Members register for their lifetime (a member
/// may outlive the registry: it then has nothing to leave). Used on the session's strand only.
class FailedEventRecoveries {
public:
  /// The registry made current on this thread by the innermost live `Scope`, or null.
  static std::shared_ptr<FailedEventRecoveries> current() noexcept;

  void add(FailedEventRecovery* member);
  void remove(FailedEventRecovery* member) noexcept;

  /// Asks every member, in the order they registered, to discard what is left.
  void recoverAll() noexcept;

  /// Makes `registry` current on this thread for its lifetime, then restores the previous one.
  class Scope {
  public:
    explicit Scope(std::shared_ptr<FailedEventRecoveries> registry) noexcept;
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    std::shared_ptr<FailedEventRecoveries> previous_;
  };

private:
  std::vector<FailedEventRecovery*> members_;
};

} // namespace Wt::detail
