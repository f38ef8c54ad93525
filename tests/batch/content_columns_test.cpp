#include "batch/content_columns.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "batch/row_analysis.h"

namespace lumora::batch {
namespace {

using core::ContentType;

TEST(ContentColumns, TypeCellsInGermanAndEnglish) {
  const std::pair<const char*, std::optional<ContentType>> cases[] = {
      {"epc", ContentType::Epc},
      {"SEPA", ContentType::Epc},
      {"Überweisung", ContentType::Epc},
      {"SEPA-Überweisung", ContentType::Epc},
      {"Termin", ContentType::Event},
      {"event", ContentType::Event},
      {"Kalender", ContentType::Event},
      {"Ort", ContentType::Geo},
      {"Ort / Karte", ContentType::Geo},
      {" geo ", ContentType::Geo},
      {"SMS", ContentType::Sms},
      {"Kontakt", ContentType::Vcard},
      {"vCard", ContentType::Vcard},
      {"WLAN", ContentType::Wifi},
      {"E-Mail", ContentType::Email},
      {"Link", ContentType::Url},
      {"URL", ContentType::Url},
      {"Freitext", ContentType::Text},
      {"", std::nullopt},
      {"Filiale", std::nullopt},
      {"Flyer A5", std::nullopt},
  };
  for (const auto& [cell, type] : cases) EXPECT_EQ(contentTypeFromCell(cell), type) << cell;
}

// A column named like the form's field is always found.
TEST(ContentColumns, EveryFieldLabelIsAnAlias) {
  for (const core::ContentTypeInfo& info : core::contentTypes()) {
    if (info.type == ContentType::Url) continue;
    for (const core::FieldInfo& field : info.fields) {
      if (field.key == "hidden") continue;  // a choice whose label names the choice, not the column
      const auto aliases = fieldAliases(info.type, field.key);
      ASSERT_FALSE(aliases.empty()) << info.key << "." << field.key;
      EXPECT_EQ(normalizeKey(aliases.front()), normalizeKey(field.label)) << info.key << "." << field.key;
    }
  }
  EXPECT_TRUE(fieldAliases(ContentType::Url, "url").empty());
}

TEST(ContentColumns, TruthValues) {
  for (const char* yes : {"ja", "JA", "x", "wahr", "yes", "true", "1", "Versteckt"})
    EXPECT_EQ(truthFromCell(yes), true);
  for (const char* no : {"", "nein", "falsch", "no", "false", "0", "sichtbar"}) EXPECT_EQ(truthFromCell(no), false);
  EXPECT_FALSE(truthFromCell("vielleicht").has_value());
}

}  // namespace
}  // namespace lumora::batch
