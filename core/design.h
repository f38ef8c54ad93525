// The look of a code: colours, module and marker shapes, and an optional logo
// in the safety frame. Shapes are closed sets; any unknown option text falls
// back to the drawing's default shape.
#pragma once

#include <string>
#include <string_view>

namespace lumora::core {

enum class DotStyle { Rounded, Dots, ClassyRounded, Square };
enum class CornerStyle { ExtraRounded, Rounded, Square };
enum class CornerDotStyle { Rounded, Square };

// Option text to shape; any other text gives the default (rounded, extra-rounded, rounded).
DotStyle dotStyleFromText(std::string_view text);
CornerStyle cornerStyleFromText(std::string_view text);
CornerDotStyle cornerDotStyleFromText(std::string_view text);
std::string_view toText(DotStyle style);
std::string_view toText(CornerStyle style);
std::string_view toText(CornerDotStyle style);

inline constexpr std::string_view kDefaultForeground = "#000";
// The background text that leaves the ground of the code empty (no
// background in SVG and PDF, alpha 0 in PNG).
inline constexpr std::string_view kTransparentBackground = "transparent";
inline constexpr std::string_view kDefaultBackground = "#fff";
inline constexpr double kDefaultLogoSize = 0.20;
inline constexpr double kMinLogoSize = 0.10;
inline constexpr double kMaxLogoSize = 0.28;

// The seven design fields handed to the renderer. Empty colours take the
// defaults above; a logo size of 0 (or not a number) means 0.20.
struct Design {
  std::string foreground;
  std::string background;
  DotStyle dotStyle = DotStyle::Rounded;
  CornerStyle cornerStyle = CornerStyle::ExtraRounded;
  CornerDotStyle cornerDotStyle = CornerDotStyle::Rounded;
  std::string logo;  // a data: URL, or empty for no logo
  double logoSize = 0;

  bool hasLogo() const { return !logo.empty(); }
  // Whether `background` is "transparent" (in any letter case).
  bool transparentBackground() const;
};

// The logo size the drawing uses: 0.20 for 0 or NaN, limited to 0.10 .. 0.28.
double effectiveLogoSize(double logoSize);

}  // namespace lumora::core
