#pragma once

#include <Wt/cpp17/any.h>
