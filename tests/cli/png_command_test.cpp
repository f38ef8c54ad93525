#include <gtest/gtest.h>

#include "core/png_codec.h"
#include "tests/support/images.h"
#include "tests/support/run.h"

namespace lumora {
namespace {

using testing::runCli;

TEST(PngCommand, WritesTheDrawingAsPng) {
  const std::string path = testing::tempPath("code.png");
  auto result = runCli("png --dot-style dots --foreground '#0F172A' -o " + path + " 'https://example.com/Grüße'");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(testing::runTool("pngcheck -q " + path).status, 0);
  EXPECT_EQ(testing::runTool("zbarimg --quiet --raw -Sbinary " + path).out, "https://example.com/Grüße");
  EXPECT_EQ(core::decodePng(testing::slurp(path))->width, 620);

  auto large = runCli("png --size 900 -o - -", "Hallo");
  EXPECT_EQ(large.status, 0);
  EXPECT_EQ(core::decodePng(large.out)->width, 900);
}

TEST(PngCommand, UsageErrorsAndFailures) {
  EXPECT_EQ(runCli("png Hallo").status, 2);  // no output file
  EXPECT_EQ(runCli("png --size 0 -o x.png Hallo").status, 2);
  auto tooLarge = runCli("png --size 100000 -o - Hallo");
  EXPECT_EQ(tooLarge.status, 1);
  EXPECT_EQ(tooLarge.err, "PNG konnte nicht erzeugt werden.\n");
}

}  // namespace
}  // namespace lumora
