#include "core/design.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"

namespace lumora::core {

DotStyle dotStyleFromText(std::string_view text) {
  if (text == "dots") return DotStyle::Dots;
  if (text == "classy-rounded") return DotStyle::ClassyRounded;
  if (text == "square") return DotStyle::Square;
  return DotStyle::Rounded;
}

CornerStyle cornerStyleFromText(std::string_view text) {
  if (text == "rounded") return CornerStyle::Rounded;
  if (text == "square") return CornerStyle::Square;
  return CornerStyle::ExtraRounded;
}

CornerDotStyle cornerDotStyleFromText(std::string_view text) {
  return text == "square" ? CornerDotStyle::Square : CornerDotStyle::Rounded;
}

std::string_view toText(DotStyle style) {
  switch (style) {
    case DotStyle::Rounded: return "rounded";
    case DotStyle::Dots: return "dots";
    case DotStyle::ClassyRounded: return "classy-rounded";
    case DotStyle::Square: return "square";
  }
  return "rounded";
}

std::string_view toText(CornerStyle style) {
  switch (style) {
    case CornerStyle::ExtraRounded: return "extra-rounded";
    case CornerStyle::Rounded: return "rounded";
    case CornerStyle::Square: return "square";
  }
  return "extra-rounded";
}

std::string_view toText(CornerDotStyle style) { return style == CornerDotStyle::Square ? "square" : "rounded"; }

bool Design::transparentBackground() const { return asciiLower(background) == kTransparentBackground; }

double effectiveLogoSize(double logoSize) {
  if (std::isnan(logoSize) || logoSize == 0) logoSize = kDefaultLogoSize;
  return std::clamp(logoSize, kMinLogoSize, kMaxLogoSize);
}

}  // namespace lumora::core
