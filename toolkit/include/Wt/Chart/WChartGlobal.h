#pragma once

// Enumerations of the chart module.

#include <Wt/WFlags.h>

namespace Wt {

/// How a WebGL widget asks to be drawn. The 3D chart is always drawn in the browser: `ServerSide`
/// is accepted and ignored, and anti-aliasing is always on where the browser offers it.
enum class GLRenderOption { ClientSide = 0x1, ServerSide = 0x2, AntiAliasing = 0x4 };
W_DECLARE_OPERATORS_FOR_FLAGS(GLRenderOption)

namespace Chart {

/// `Scatter`: numeric x and y axes; `Category`: the x and y axes name the grid positions.
enum class ChartType { Category = 0, Scatter = 1 };

/// How a data series is drawn. The renderer draws surfaces; points and bars are kept in the
/// configuration but not drawn.
enum class Series3DType { Point = 0, Surface = 1, Bar = 2 };

/// The axes of a 3D chart (X3D, Y3D horizontal; Z3D the value axis).
enum class Axis { X3D = 3, Y3D = 4, Z3D = 5 };

/// The planes of a 3D chart's box, on which grid lines are drawn.
enum class Plane { XY = 0, XZ = 1, YZ = 2 };

} // namespace Chart
} // namespace Wt
