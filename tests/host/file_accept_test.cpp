#include "host/file_accept.h"

#include <gtest/gtest.h>

namespace lumora::host {
namespace {

TEST(FileAccept, FiltersFollowTheInputsAcceptList) {
  const struct {
    std::string accept;
    std::string filters;
  } cases[] = {
      {".xlsx,.csv", "Tabellen (XLSX, CSV): *.xlsx *.XLSX *.csv *.CSV | Alle Dateien: *"},
      {"image/png,image/jpeg,image/webp,image/svg+xml",
       "Bilder (PNG, JPEG, WebP, SVG): image/png image/jpeg image/webp image/svg+xml | Alle Dateien: *"},
      {"application/json,.json", "Passende Dateien (JSON): *.json *.JSON application/json | Alle Dateien: *"},
      {" image/* ", "Bilder (Bilder): image/* | Alle Dateien: *"},
      {"", "Alle Dateien: *"},
      {",,", "Alle Dateien: *"},
  };
  for (const auto& c : cases) EXPECT_EQ(describeFilters(filtersForAccept(c.accept)), c.filters) << c.accept;
}

TEST(FileAccept, NamesPassByExtensionOrMediaType) {
  const auto tables = filtersForAccept(".xlsx,.csv").front();
  const auto images = filtersForAccept("image/png,image/svg+xml").front();
  const auto anyImage = filtersForAccept("image/*").front();
  EXPECT_TRUE(matchesFilter(tables, "/home/a/Liste.CSV"));
  EXPECT_TRUE(matchesFilter(tables, "Liste.xlsx"));
  EXPECT_FALSE(matchesFilter(tables, "Liste.xls"));
  EXPECT_FALSE(matchesFilter(tables, "csv"));
  EXPECT_TRUE(matchesFilter(images, "logo.svg"));
  EXPECT_FALSE(matchesFilter(images, "logo.jpg"));
  EXPECT_TRUE(matchesFilter(anyImage, "logo.JPEG"));
  EXPECT_FALSE(matchesFilter(anyImage, "Liste.csv"));
}

}  // namespace
}  // namespace lumora::host
