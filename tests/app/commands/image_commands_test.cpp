#include <gtest/gtest.h>

#include "app/commands/command_service.h"
#include "core/base64.h"
#include "core/logo_intake.h"
#include "core/png_codec.h"
#include "tests/support/images.h"

namespace lumora::app {
namespace {

Json call(CommandService& service, std::string_view name, const Json& args) {
  auto result = service.call(name, args);
  EXPECT_TRUE(result) << name << ": " << (result ? "" : result.message());
  return result ? result.value() : Json();
}

TEST(ImageCommands, RenderPngGivesTheDrawingAsBase64Png) {
  CommandService service;
  const Json result =
      call(service, "render_png", {{"data", "Hallo"}, {"size", 900}, {"design", {{"background", "#0F172A"}}}});
  const auto png = core::decodeBase64(result["png"].get<std::string>());
  ASSERT_TRUE(png);
  const auto image = core::decodePng(*png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 900);
  EXPECT_EQ(image->pixel(0, 0)[0], 15);
  EXPECT_EQ(call(service, "render_png", {{"data", "Hallo"}})["png"].get<std::string>().rfind("iVBORw0KGgo", 0), 0u);
  EXPECT_FALSE(service.call("render_png", {{"data", "Hallo"}, {"size", 0}}));
}

TEST(ImageCommands, ValidateComparesWithTheDataUnlessAnotherTextIsExpected) {
  CommandService service;
  EXPECT_EQ(toCompactJson(call(service, "validate", {{"data", "Grüße"}})),
            "{\"supported\":true,\"ok\":true,\"raw\":\"Grüße\",\"message\":\"QR-Code erfolgreich zurückgelesen.\"}");
  const Json differs = call(service, "validate", {{"data", "Hallo"}, {"expected", "hallo"}, {"size", 900}});
  EXPECT_EQ(differs["ok"], false);
  EXPECT_EQ(differs["raw"], "Hallo");
  EXPECT_EQ(differs["message"], "QR-Code konnte nicht eindeutig mit dem Ziel abgeglichen werden.");
  const Json failed = call(service, "validate", {{"data", "Hallo"}, {"size", 5000}});
  EXPECT_EQ(
      toCompactJson(failed),
      "{\"supported\":true,\"ok\":false,\"message\":\"Prüfung fehlgeschlagen: PNG konnte nicht erzeugt werden.\"}");
}

TEST(ImageCommands, ReadLogoTakesAFileAndGivesItsDataUrlOrTheMessage) {
  CommandService service;
  const std::string logo = testing::writeTempFile("logo.png", testing::pngOf(testing::makeLogo(1000, 500)));
  const Json url = call(service, "read_logo", {{"path", logo}});
  EXPECT_EQ(url.get<std::string>().rfind("data:image/png;base64,", 0), 0u);
  EXPECT_TRUE(call(service, "read_logo", Json::object()).is_null());

  const std::string text = testing::writeTempFile("logo.txt", "Hallo");
  const std::string limit =
      testing::writeTempFile("limit.png", testing::paddedPng(testing::pngOf(testing::makeLogo(20, 20)), 2'000'000));
  const std::string over =
      testing::writeTempFile("over.png", testing::paddedPng(testing::pngOf(testing::makeLogo(20, 20)), 2'000'001));
  EXPECT_TRUE(service.call("read_logo", {{"path", limit}}));
  struct Case {
    std::string path;
    std::string_view message;
  };
  for (const auto& c : {Case{text, core::kLogoUnreadable},
                        {testing::tempPath("missing.png"), core::kLogoUnreadable},
                        {::testing::TempDir(), core::kLogoUnreadable},
                        {over, core::kLogoFileTooLarge}}) {
    const auto result = service.call("read_logo", {{"path", c.path}});
    ASSERT_FALSE(result) << c.path;
    EXPECT_EQ(result.message(), c.message) << c.path;
  }
}

}  // namespace
}  // namespace lumora::app
