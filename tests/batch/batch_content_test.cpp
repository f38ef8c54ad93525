#include "batch/batch_content.h"

#include <gtest/gtest.h>

namespace lumora::batch {
namespace {

TEST(BatchContent, Slugs) {
  struct Case {
    std::string text;
    std::string slug;
  } cases[] = {
      {"Muster GmbH", "Muster_GmbH"},
      {"Filiale Nord / Süd", "Filiale_Nord___Süd"},
      {"(Hamburg)", "Hamburg"},
      {"", ""},
      {"  \t ", ""},
      {"a\u00A0\u3000b", "a_b"},
      {"v1.2-beta_3", "v1.2-beta_3"},
      {"__a__", "a"},
      {"Su\u0308d", "Su_d"},  // a combining mark is no letter
      {"東京 ٣", "東京_٣"},
      {"a&&b", "a_b"},
      {"Ⅻ½", "Ⅻ½"},
  };
  for (const auto& c : cases) EXPECT_EQ(slugValue(c.text), c.slug) << c.text;
}

TEST(BatchContent, Placeholders) {
  BatchRow row;
  row.company = "Muster GmbH";
  row.station = "4711";
  row.branch = "Filiale Nord";
  row.ort = "Hamburg";
  struct Case {
    std::string pattern;
    std::string text;
  } cases[] = {
      {"{firma}_{standort}_{ort}", "Muster_GmbH_Filiale_Nord_Hamburg"},
      {"{firma}_{kennung}_{ort}", "Muster_GmbH_4711_Hamburg"},
      {"{FIRMA}-{Projekt}", "Muster_GmbH-Muster_GmbH"},
      {"{nummer}{bereich}{filiale}", "4711Filiale_NordFiliale_Nord"},
      {"{ort}{ort}{unbekannt}", "HamburgHamburg{unbekannt}"},
      {"{ firma}", "{ firma}"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(contentTemplate(c.pattern, row), c.text) << c.pattern;

  // A value cannot form a placeholder for a later replacement.
  row.company = "{ort}";
  EXPECT_EQ(contentTemplate("{firma}", row), "ort");
}

}  // namespace
}  // namespace lumora::batch
