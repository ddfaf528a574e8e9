#include <Wt/Dbo/detail/MetaDbo.h>

#include <Wt/Dbo/Session.h>

namespace Wt {
namespace Dbo {
namespace detail {

void MetaDboBase::release() noexcept
{
  if (session_)
    session_->prune(*this);
  else
    delete this;
}

} // namespace detail
} // namespace Dbo
} // namespace Wt
