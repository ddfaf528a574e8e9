#include <Wt/WObject.h>

#include <algorithm>
#include <atomic>

namespace Wt {

namespace Core {

observable::~observable() = default;

std::weak_ptr<const void> observable::observerToken() const
{
  if (!alive_)
    alive_ = std::make_shared<const int>(0);
  return alive_;
}

} // namespace Core

namespace {

std::atomic<std::uint64_t> nextObjectNumber{0};

} // namespace

WObject::WObject() : number_(nextObjectNumber.fetch_add(1, std::memory_order_relaxed)) {}

WObject::~WObject()
{
  // One at a time from the back, so a child's destructor may still look at (or remove)
  // its siblings.
  while (!children_.empty()) {
    std::unique_ptr<WObject> child = std::move(children_.back());
    children_.pop_back();
  }
}

const std::string WObject::id() const { return "o" + std::to_string(number_); }

void WObject::setObjectName(const std::string& name) { objectName_ = name; }

std::string WObject::objectName() const { return objectName_; }

WObject* WObject::addChild(std::unique_ptr<WObject> child)
{
  WObject* result = child.get();
  if (child)
    children_.push_back(std::move(child));
  return result;
}

std::unique_ptr<WObject> WObject::removeChild(WObject* child)
{
  const auto found = std::find_if(children_.begin(), children_.end(),
                                  [child](const auto& owned) { return owned.get() == child; });
  if (found == children_.end())
    return nullptr;
  std::unique_ptr<WObject> result = std::move(*found);
  children_.erase(found);
  return result;
}

} // namespace Wt
