// The geometry of one drawn code: which modules are drawn with which rounded
// corners, the three markers, the logo hole and the logo's place. The SVG
// writer and the rasteriser both draw from it, so the two never disagree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/design.h"
#include "core/qr_matrix.h"
#include "core/result.h"

namespace lumora::core {

// The square of modules left empty for the logo.
struct LogoHole {
  int first = 0;  // first row and first column of the hole
  int width = 0;  // modules per side
  bool contains(int row, int col) const {
    return row >= first && row < first + width && col >= first && col < first + width;
  }
};

// The fixed safety frame of a symbol with `moduleCount` modules per side.
LogoHole logoHole(int moduleCount);

// Whether level H can still repair every block of `version` when each codeword
// with a module in the logo hole is lost (at most floor(ecc / 2) - 1 per block).
bool logoHoleRepairable(int version);

// Corner flags of a rounded module.
enum Corner : uint8_t { kTopLeft = 1, kTopRight = 2, kBottomRight = 4, kBottomLeft = 8 };

struct LogoPlacement {
  double x = 0;
  double y = 0;
  double side = 0;
};

class Drawing {
 public:
  // Lays out `matrix` with `design` at `size` pixels (quiet zone of 4 modules).
  Drawing(const QrMatrix& matrix, const Design& design, double size);

  // The same drawing laid out at another size (everything scales with it).
  Drawing resized(double size) const;

  double size() const { return size_; }
  int moduleCount() const { return n_; }
  int version() const { return version_; }
  double moduleSide() const { return s_; }
  const std::string& foreground() const { return foreground_; }
  const std::string& background() const { return background_; }
  const Design& design() const { return design_; }
  // True when the design leaves the ground empty: nothing is painted outside
  // the foreground, and the markers' inner rings are holes.
  bool transparent() const { return transparent_; }

  // True for a dark module that is drawn: not in a finder area, not in the hole.
  bool drawn(int row, int col) const {
    return row >= 0 && col >= 0 && row < n_ && col < n_ && drawn_[static_cast<size_t>(row) * n_ + col];
  }
  // The corners of a module that are rounded: those whose two touching neighbours are not drawn.
  uint8_t roundedCorners(int row, int col) const;
  // Corner radius of rounded module paths (0.25 s for classy-rounded, else 0.40 s).
  double moduleRadius() const;

  const std::optional<LogoHole>& hole() const { return hole_; }
  const std::optional<LogoPlacement>& logo() const { return logo_; }

  // Top-left corners of the three markers, in drawing order: top-left, top-right, bottom-left.
  struct MarkerOrigin {
    double x;
    double y;
  };
  std::vector<MarkerOrigin> markerOrigins() const;
  double markerOuterRadius() const;   // 0, 0.58 s or 0.92 s
  double markerInnerRadius() const;   // outer radius x 0.58
  double markerCentreRadius() const;  // 0 or 0.72 s

 private:
  double size_;
  int n_;
  int version_;
  double s_;
  bool transparent_;
  Design design_;
  std::string foreground_;
  std::string background_;
  std::vector<uint8_t> drawn_;
  std::optional<LogoHole> hole_;
  std::optional<LogoPlacement> logo_;

  void placeLogo();
};

// Encodes `data` at `level` (H unless the content type asks for another)
// with the automatic version (a design with a logo grows the version until
// the hole is repairable) and lays it out. The logo's safety frame is made for
// level H: at any lower level the code is drawn without the logo. An empty
// `data` draws the placeholder address. Fails with the matrix overflow message.
Result<Drawing> drawCode(std::string_view data, const Design& design, double size,
                         ErrorCorrectionLevel level = ErrorCorrectionLevel::H);

inline constexpr std::string_view kPlaceholderData = "https://example.com";

}  // namespace lumora::core
