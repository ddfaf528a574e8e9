#include <Wt/WObject.h>

#include "core/ObjectNumbering.h"

#include <algorithm>

namespace Wt {

namespace Core {

// One block with its own reference count: the observable keeps only the pointer, and the
// token's reference to itself is what makes observers see it alive.
struct observable::Token {
  std::shared_ptr<const Token> self;
};

observable::~observable()
{
  if (token_) {
    // The token's reference to itself is its only strong one: moved out, the token is freed
    // with `last` (not while its own member is being reset) and observers see it expired.
    const std::shared_ptr<const Token> last = std::move(token_->self);
  }
}

std::weak_ptr<const void> observable::observerToken() const
{
  if (!token_) {
    auto token = std::make_shared<Token>();
    token->self = token;
    token_ = token.get();
  }
  return token_->self;
}

} // namespace Core

struct WObject::NameAndChildren {
  std::string objectName;
  std::vector<std::unique_ptr<WObject>> children;
};

WObject::WObject() : number_(detail::ObjectNumbering::next()) {}

WObject::~WObject()
{
  if (!extras_)
    return;
  // One at a time from the back, so a child's destructor may still look at (or remove)
  // its siblings.
  auto& children = extras_->children;
  while (!children.empty()) {
    std::unique_ptr<WObject> child = std::move(children.back());
    children.pop_back();
  }
}

WObject::NameAndChildren& WObject::extras()
{
  if (!extras_)
    extras_ = std::make_unique<NameAndChildren>();
  return *extras_;
}

const std::string WObject::id() const { return detail::ObjectNumbering::idOf(number_); }

void WObject::setObjectName(const std::string& name)
{
  if (extras_ || !name.empty())
    extras().objectName = name;
}

std::string WObject::objectName() const { return extras_ ? extras_->objectName : std::string(); }

WObject* WObject::addChild(std::unique_ptr<WObject> child)
{
  WObject* result = child.get();
  if (child)
    extras().children.push_back(std::move(child));
  return result;
}

std::unique_ptr<WObject> WObject::removeChild(WObject* child)
{
  if (!extras_)
    return nullptr;
  auto& children = extras_->children;
  const auto found = std::find_if(children.begin(), children.end(),
                                  [child](const auto& owned) { return owned.get() == child; });
  if (found == children.end())
    return nullptr;
  std::unique_ptr<WObject> result = std::move(*found);
  children.erase(found);
  return result;
}

} // namespace Wt
