#include <gtest/gtest.h>

#include "tests/support/images.h"
#include "tests/support/run.h"

namespace lumora {
namespace {

using testing::runCli;

TEST(CheckCommand, PrintsTheVerdictAndSucceedsOnlyWhenEqual) {
  const std::string path = testing::tempPath("code.png");
  ASSERT_EQ(runCli("png -o " + path + " ' Hallo Welt '").status, 0);

  auto equal = runCli("check " + path + " --expect ' Hallo Welt '");
  EXPECT_EQ(equal.status, 0);
  EXPECT_EQ(equal.out, "QR-Code erfolgreich zurückgelesen.\n");
  EXPECT_EQ(equal.err, "");

  auto differs = runCli("check " + path + " --expect 'Hallo Welt'");
  EXPECT_EQ(differs.status, 1);
  EXPECT_EQ(differs.out, "QR-Code konnte nicht eindeutig mit dem Ziel abgeglichen werden.\n");
  EXPECT_EQ(differs.err, "Gelesen:  Hallo Welt \n");

  const std::string blank = testing::writeTempFile("blank.png", testing::pngOf(core::RgbaImage(50, 50)));
  auto nothing = runCli("check " + blank + " --expect Hallo");
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err, "");

  for (const std::string& file : {testing::writeTempFile("note.txt", "Hallo"), testing::tempPath("missing.png")}) {
    auto unreadable = runCli("check " + file + " --expect Hallo");
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.out, "Prüfung fehlgeschlagen: Prüfbild konnte nicht geladen werden.\n");
  }
  EXPECT_EQ(runCli("check " + path).status, 2);  // --expect is required
}

}  // namespace
}  // namespace lumora
