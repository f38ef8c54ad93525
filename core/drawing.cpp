#include "core/drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace lumora::core {
namespace {

bool inFinderArea(int row, int col, int n) {
  return (row < 7 && col < 7) || (row < 7 && col >= n - 7) || (row >= n - 7 && col < 7);
}

bool computeRepairable(int version) {
  const int n = moduleCountOf(version);
  const LogoHole hole = logoHole(n);
  const std::vector<int16_t> codewords = codewordMap(version);
  const std::vector<int16_t> blocks = codewordBlocks(version, ErrorCorrectionLevel::H);
  std::vector<uint8_t> damaged(blocks.size(), 0);
  for (int row = hole.first; row < hole.first + hole.width; ++row) {
    for (int col = hole.first; col < hole.first + hole.width; ++col) {
      int16_t index = codewords[static_cast<size_t>(row) * n + col];
      if (index >= 0) damaged[index] = 1;
    }
  }
  const RsBlockRow& row = rsBlocks(version, ErrorCorrectionLevel::H);
  std::vector<int> perBlock(row.blockCount(), 0);
  for (size_t i = 0; i < blocks.size(); ++i) perBlock[blocks[i]] += damaged[i];
  const int limit = row.eccPerBlock() / 2 - 1;
  return std::all_of(perBlock.begin(), perBlock.end(), [&](int count) { return count <= limit; });
}

}  // namespace

LogoHole logoHole(int n) {
  int width = std::max(13, static_cast<int>(std::floor(n * 0.36 + 0.5)));
  if (width % 2 == 0) width += 1;
  int upper = std::max(13, n - 18);
  if (upper % 2 == 0) upper -= 1;
  width = std::min(width, upper);
  return {n / 2 - width / 2, width};
}

bool logoHoleRepairable(int version) {
  static std::array<bool, kMaxVersion + 1> table;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int v = kMinVersion; v <= kMaxVersion; ++v) table[v] = computeRepairable(v);
  });
  return table[version];
}

Drawing::Drawing(const QrMatrix& matrix, const Design& design, double size)
    : size_(size),
      n_(matrix.size()),
      version_(matrix.version()),
      s_(size / (matrix.size() + 8)),
      transparent_(design.transparentBackground()),
      design_(design),
      foreground_(design.foreground.empty() ? std::string(kDefaultForeground) : design.foreground),
      background_(design.background.empty() ? std::string(kDefaultBackground) : design.background),
      drawn_(static_cast<size_t>(n_) * n_, 0) {
  if (design.hasLogo()) {
    hole_ = logoHole(n_);
    placeLogo();
  }
  for (int row = 0; row < n_; ++row) {
    for (int col = 0; col < n_; ++col) {
      drawn_[static_cast<size_t>(row) * n_ + col] =
          matrix.isDark(row, col) && !inFinderArea(row, col, n_) && !(hole_ && hole_->contains(row, col));
    }
  }
}

void Drawing::placeLogo() {
  double requested = effectiveLogoSize(design_.logoSize) * size_;
  double frame = hole_->width * s_;
  double margin = s_ * 1.15;
  double largest = std::max(s_ * 3, frame - margin * 2);
  double side = std::min(requested, largest);
  logo_ = LogoPlacement{(size_ - side) / 2, (size_ - side) / 2, side};
}

Drawing Drawing::resized(double size) const {
  Drawing copy = *this;
  copy.size_ = size;
  copy.s_ = size / (n_ + 8);
  if (copy.hole_) copy.placeLogo();
  return copy;
}

uint8_t Drawing::roundedCorners(int row, int col) const {
  bool up = drawn(row - 1, col);
  bool down = drawn(row + 1, col);
  bool left = drawn(row, col - 1);
  bool right = drawn(row, col + 1);
  uint8_t flags = 0;
  if (!up && !left) flags |= kTopLeft;
  if (!up && !right) flags |= kTopRight;
  if (!down && !right) flags |= kBottomRight;
  if (!down && !left) flags |= kBottomLeft;
  return flags;
}

double Drawing::moduleRadius() const {
  double r = design_.dotStyle == DotStyle::ClassyRounded ? s_ * 0.25 : s_ * 0.40;
  return std::clamp(r, 0.0, s_ / 2);
}

std::vector<Drawing::MarkerOrigin> Drawing::markerOrigins() const {
  return {{4 * s_, 4 * s_}, {(n_ - 3) * s_, 4 * s_}, {4 * s_, (n_ - 3) * s_}};
}

double Drawing::markerOuterRadius() const {
  switch (design_.cornerStyle) {
    case CornerStyle::Square: return 0;
    case CornerStyle::Rounded: return 0.58 * s_;
    case CornerStyle::ExtraRounded: return 0.92 * s_;
  }
  return 0.92 * s_;
}

double Drawing::markerInnerRadius() const {
  return design_.cornerStyle == CornerStyle::Square ? 0 : markerOuterRadius() * 0.58;
}

double Drawing::markerCentreRadius() const { return design_.cornerDotStyle == CornerDotStyle::Square ? 0 : 0.72 * s_; }

Result<Drawing> drawCode(std::string_view data, const Design& design, double size, ErrorCorrectionLevel level) {
  if (data.empty()) data = kPlaceholderData;
  if (level != ErrorCorrectionLevel::H && design.hasLogo()) {
    Design withoutLogo = design;
    withoutLogo.logo.clear();
    return drawCode(data, withoutLogo, size, level);
  }
  auto matrix = encodeQrMatrix(data, level);
  if (!matrix) return matrix.error();
  if (design.hasLogo()) {
    int version = matrix->version();
    while (version < kMaxVersion && !logoHoleRepairable(version)) ++version;
    if (version != matrix->version()) {
      matrix = encodeQrMatrix(data, ErrorCorrectionLevel::H, version);
      if (!matrix) return matrix.error();
    }
  }
  return Drawing(*matrix, design, size);
}

}  // namespace lumora::core
