#include "core/raster.h"

#include <gtest/gtest.h>

#include <numbers>
#include <numeric>

#include "core/data_url.h"
#include "core/png_codec.h"
#include "core/qr_engine.h"
#include "tests/support/images.h"

namespace lumora::core {
namespace {

using testing::meanDifference;
using testing::runTool;
using testing::writeTempFile;

const std::string kCampaignLink =
    "https://www.example.com/standort/17?utm_source=offline&utm_medium=qr&utm_content=Muster_GmbH_17_Hamburg";

std::string pngFor(std::string_view data, const Design& design, double size) {
  QrEngine engine(size);
  EXPECT_TRUE(engine.render(data, design));
  auto png = engine.blob("png");
  EXPECT_TRUE(png) << (png ? "" : png.message());
  return png ? png->bytes : "";
}

double coveredArea(const CoverageRaster& raster) {
  const auto values = raster.coverage();
  return std::accumulate(values.begin(), values.end(), 0.0) / 255;
}

TEST(Raster, HexColoursInBothForms) {
  struct Case {
    std::string_view text;
    std::optional<Rgb> colour;
  };
  const Case cases[] = {
      {"#000", Rgb{0, 0, 0}},       {"#fff", Rgb{255, 255, 255}}, {"#0F172A", Rgb{15, 23, 42}},
      {"#0f172a", Rgb{15, 23, 42}}, {"#AbC", Rgb{170, 187, 204}}, {"0F172A", std::nullopt},
      {"#12", std::nullopt},        {"#12AB", std::nullopt},      {"#GGGGGG", std::nullopt},
      {"red", std::nullopt},        {"#0F172A ", std::nullopt},   {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseHexColour(c.text), c.colour) << c.text;
}

TEST(Raster, CoverageIsTheExactAreaInEachPixel) {
  CoverageRaster raster(5, 5);
  raster.addRect(1.25, 2.5, 2.5, 1.0);
  const auto values = raster.coverage();
  const uint8_t expected[] = {0, 96, 128, 96, 0};  // 0.375, 0.5, 0.375 of 255, rounded
  for (int row : {2, 3}) {
    for (int col = 0; col < 5; ++col) EXPECT_EQ(values[row * 5 + col], expected[col]) << row << "," << col;
  }
  EXPECT_EQ(values[1 * 5 + 2], 0);
  EXPECT_EQ(values[4 * 5 + 2], 0);
}

TEST(Raster, CurvesCirclesAndHolesCoverTheirArea) {
  CoverageRaster circle(40, 40);
  circle.addCircle(20.3, 19.6, 9.7);
  EXPECT_NEAR(coveredArea(circle), std::numbers::pi * 9.7 * 9.7, 0.5);

  // A quadratic corner with its control point in the corner cuts off r² / 6
  // (the area between the parabola and the two sides); the flattened curve a
  // little more.
  CoverageRaster rounded(40, 40);
  rounded.moveTo(5.5 + 4, 3.25);
  rounded.lineTo(5.5 + 30 - 4, 3.25);
  rounded.quadTo(35.5, 3.25, 35.5, 7.25);
  rounded.lineTo(35.5, 33.25 - 4);
  rounded.quadTo(35.5, 33.25, 31.5, 33.25);
  rounded.lineTo(9.5, 33.25);
  rounded.quadTo(5.5, 33.25, 5.5, 29.25);
  rounded.lineTo(5.5, 7.25);
  rounded.quadTo(5.5, 3.25, 9.5, 3.25);
  rounded.closePath();
  EXPECT_NEAR(coveredArea(rounded), 30 * 30 - 4 * 16 / 6.0, 1.0);

  CoverageRaster ring(40, 40);
  ring.addRect(2, 2, 30, 30);
  ring.setWinding(-1);
  ring.addRect(7.5, 7.5, 20, 20);
  ring.setWinding(1);
  ring.addRect(12.5, 12.5, 10, 10);
  EXPECT_NEAR(coveredArea(ring), 900 - 400 + 100, 0.5);
  EXPECT_EQ(ring.coverage()[10 * 40 + 10], 0);
  EXPECT_EQ(ring.coverage()[17 * 40 + 17], 255);
}

TEST(Raster, PngHasTheEngineSizeAndOpaqueBackgroundCorners) {
  struct Case {
    double size;
    std::string background;
    Rgb corner;
  };
  const Case cases[] = {
      {620, "", Rgb{255, 255, 255}},
      {900, "#F8FAFC", Rgb{248, 250, 252}},
      {620, "#abc", Rgb{170, 187, 204}},
      {900, "#0F172A", Rgb{15, 23, 42}},
  };
  for (const auto& c : cases) {
    Design design;
    design.background = c.background;
    design.foreground = "#F7C2D2";
    const auto image = decodePng(pngFor("Hallo", design, c.size));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, static_cast<int>(c.size));
    EXPECT_EQ(image->height, static_cast<int>(c.size));
    for (auto [x, y] :
         {std::pair{0, 0}, {image->width - 1, 0}, {0, image->height - 1}, {image->width - 1, image->height - 1}}) {
      const uint8_t* p = image->pixel(x, y);
      EXPECT_EQ((Rgb{p[0], p[1], p[2]}), c.corner) << c.size << " " << c.background;
      EXPECT_EQ(p[3], 255);
    }
  }
}

TEST(Raster, PngsPassPngcheckAndDecodeWithZbarToThePayload) {
  struct Case {
    std::string data;
    double size;
    std::string foreground, background, dots, corners, centre;
  };
  const Case cases[] = {
      {kCampaignLink, 900, "", "", "", "", ""},
      {kCampaignLink, 620, "#0F172A", "#F8FAFC", "dots", "rounded", "square"},
      {"Grüße aus Hamburg", 620, "#7A1F3D", "#FFFFFF", "classy-rounded", "square", ""},
      {"WIFI:T:WPA;S:Büro;P:geheim;;", 900, "#000", "#fff", "square", "square", "square"},
      {" Zeilen\nund Leerzeichen ", 620, "#1D4ED8", "#EFF6FF", "extra-rounded", "", ""},
  };
  for (const auto& c : cases) {
    Design design;
    design.foreground = c.foreground;
    design.background = c.background;
    design.dotStyle = dotStyleFromText(c.dots);
    design.cornerStyle = cornerStyleFromText(c.corners);
    design.cornerDotStyle = cornerDotStyleFromText(c.centre);
    const std::string path = writeTempFile("code.png", pngFor(c.data, design, c.size));
    EXPECT_EQ(runTool("pngcheck -q " + path).status, 0) << c.data;
    const auto zbar = runTool("zbarimg --quiet --raw -Sbinary " + path);
    EXPECT_EQ(zbar.status, 0) << c.data;
    EXPECT_EQ(zbar.out, c.data);
  }
}

// The PNG shows what an SVG renderer makes of our SVG text. librsvg paints
// each module on its own and leaves faint seams between neighbours, which we
// do not, so the images differ a little along module edges only.
TEST(Raster, PngLooksLikeRsvgConvertsRenderingOfTheSvg) {
  Design rounded;
  Design dots;
  dots.dotStyle = DotStyle::Dots;
  dots.foreground = "#0F172A";
  dots.background = "#F8FAFC";
  Design logo;
  logo.logo = makeDataUrl("image/png", testing::pngOf(testing::makeLogo(300, 200)));
  logo.logoSize = 0.28;
  for (const auto& design : {rounded, dots, logo}) {
    QrEngine engine(900);
    ASSERT_TRUE(engine.render(kCampaignLink, design));
    const std::string svgPath = writeTempFile("code.svg", engine.svg());
    const std::string theirs = testing::tempPath("rsvg.png");
    ASSERT_EQ(runTool("rsvg-convert -o " + theirs + " " + svgPath).status, 0);
    const auto ours = decodePng(engine.blob("png")->bytes);
    const auto reference = decodePng(testing::slurp(theirs));
    ASSERT_TRUE(ours && reference);
    EXPECT_LT(meanDifference(*ours, *reference), 1.5) << toText(design.dotStyle) << design.hasLogo();
  }
}

TEST(Raster, ColoursThatAreNoHexColourPaintAsTheDefaults) {
  Design odd;
  odd.foreground = "rgb(1,2,3)";
  odd.background = "#12";
  EXPECT_EQ(pngFor("Hallo", odd, 620), pngFor("Hallo", {}, 620));
}

TEST(Raster, TheLogoIsDrawnInItsPlaceAndAnUnreadableLogoIsLeftOut) {
  Design design;
  design.logo = makeDataUrl("image/png", testing::pngOf(testing::makeLogo(300, 200)));
  const auto image = decodePng(pngFor(kCampaignLink, design, 900));
  ASSERT_TRUE(image);
  // The disc of the logo sits left of the centre: 0.20 x 900 = 180 px wide, 120 px high.
  const uint8_t* disc = image->pixel(450 - 90 + 63, 450);
  EXPECT_EQ((Rgb{disc[0], disc[1], disc[2]}), (Rgb{220, 38, 110}));

  Design broken = design;
  broken.logo = "data:image/png;base64,AAAA";
  const auto withoutLogo = decodePng(pngFor(kCampaignLink, broken, 900));
  ASSERT_TRUE(withoutLogo);
  const uint8_t* centre = withoutLogo->pixel(450, 450);
  EXPECT_EQ((Rgb{centre[0], centre[1], centre[2]}), (Rgb{255, 255, 255}));
}

TEST(Raster, SizesWithoutARasterFailWithTheEncoderMessage) {
  for (double size : {0.5, static_cast<double>(kMaxRasterSide) + 1}) {
    QrEngine engine(size);
    ASSERT_TRUE(engine.render("Hallo", {}));
    auto png = engine.blob("png");
    ASSERT_FALSE(png);
    EXPECT_EQ(png.message(), kPngNotCreated);
    EXPECT_TRUE(engine.blob("svg"));
  }
  EXPECT_EQ(rasterSide(620.7), 620);
}

}  // namespace
}  // namespace lumora::core
