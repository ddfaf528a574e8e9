#pragma once

#include <Wt/Core/observing_ptr.h>
