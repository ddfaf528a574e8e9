#pragma once

#include <any>

/// The toolkit's `any` (values of models) is the standard one.
namespace Wt::cpp17 {
using std::any;
using std::any_cast;
using std::bad_any_cast;
using std::make_any;
} // namespace Wt::cpp17
