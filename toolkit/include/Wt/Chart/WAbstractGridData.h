#pragma once

#include <Wt/Chart/WAbstractDataSeries3D.h>
#include <Wt/WPen.h>

#include <optional>

namespace Wt::Chart {

/// A series of values on a rectangular grid: `nbXPoints() x nbYPoints()` heights, at x
/// positions `xValue(i)` and y positions `yValue(j)`. Drawn as a surface (optionally with a
/// mesh along the grid lines), as points or as bars.
class WAbstractGridData : public WAbstractDataSeries3D {
public:
  ~WAbstractGridData() override;

  void setType(Series3DType type);
  Series3DType type() const { return type_; }

  /// Draws a line along every grid row and column of a surface, with `pen()`.
  void setSurfaceMeshEnabled(bool enabled = true);
  bool isSurfaceMeshEnabled() const { return surfaceMesh_; }

  /// The pen of the surface mesh (a width of 0 is the thinnest line).
  void setPen(const WPen& pen);
  const WPen& pen() const { return pen_; }

  virtual int nbXPoints() const = 0;
  virtual int nbYPoints() const = 0;
  virtual double xValue(int i) const = 0;
  virtual double yValue(int j) const = 0;
  /// The height at grid point (i, j), or nothing when the model holds no number there.
  virtual std::optional<double> zValue(int i, int j) const = 0;

  double minimum(Axis axis) const override;
  double maximum(Axis axis) const override;

protected:
  using WAbstractDataSeries3D::WAbstractDataSeries3D;

private:
  Series3DType type_ = Series3DType::Point;
  WPen pen_;
  bool surfaceMesh_ = false;

  std::pair<double, double> range(Axis axis) const;
};

} // namespace Wt::Chart
