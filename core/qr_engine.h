// The drawing component: renders payload texts with a design at a fixed size
// and keeps its last successful drawing for export and read-back.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/design.h"
#include "core/drawing.h"
#include "core/result.h"

namespace lumora::core {

inline constexpr double kPreviewSize = 620;
inline constexpr double kBatchSize = 900;

class QrEngine {
 public:
  // `size` is the side of every drawing in pixels; 0 (or not positive) means 620.
  explicit QrEngine(double size = kPreviewSize);

  // Draws `data` (the placeholder address when empty) with `design`. On
  // success the drawing and its SVG text replace the last drawing; a failure
  // (the overflow message) leaves the last drawing as it was.
  Status render(std::string_view data, const Design& design);

  double size() const { return size_; }
  // The SVG text of the last successful drawing; empty before the first.
  const std::string& svg() const { return svg_; }
  // The geometry of the last successful drawing, or null before the first.
  std::shared_ptr<const Drawing> drawing() const { return drawing_; }

 private:
  double size_;
  std::string svg_;
  std::shared_ptr<const Drawing> drawing_;
};

}  // namespace lumora::core
