#include "presets/preset.h"

#include <gtest/gtest.h>

#include <set>

namespace lumora::presets {
namespace {

NormalizeOptions fixedClock(std::int64_t nowMs, bool preserveId = true) {
  NormalizeOptions options;
  options.preserveId = preserveId;
  options.clock = [nowMs] { return nowMs; };
  return options;
}

// Normalises a record given as JSON text; the message on failure.
core::Result<Preset> normalized(const std::string& raw, const NormalizeOptions& options = fixedClock(0)) {
  const Json value = Json::parse(raw);
  return normalizePreset(&value, options);
}

TEST(NormalizePreset, RefusesWhatIsNoRecordAndRecordsWithoutName) {
  const struct {
    const char* raw;
    std::string_view message;
  } cases[] = {
      {"null", kInvalidPresetData},
      {"5", kInvalidPresetData},
      {"\"Lumora\"", kInvalidPresetData},
      {"true", kInvalidPresetData},
      {"{}", kMissingPresetName},
      {"[]", kMissingPresetName},
      {"[{\"name\":\"x\"}]", kMissingPresetName},
      {"{\"name\":\" \\t\\u3000\\ufeff\\u2028\"}", kMissingPresetName},
      {"{\"name\":0}", kMissingPresetName},
      {"{\"name\":false}", kMissingPresetName},
  };
  for (const auto& c : cases) {
    auto preset = normalized(c.raw);
    ASSERT_FALSE(preset) << c.raw;
    EXPECT_EQ(preset.message(), c.message) << c.raw;
  }
  EXPECT_EQ(normalizePreset(nullptr).message(), kInvalidPresetData);
}

TEST(NormalizePreset, RepairsEveryFieldByItsRule) {
  // Each case: one field of the raw record and the stored value it becomes.
  const struct {
    const char* field;
    const char* raw;
    const char* stored;
  } cases[] = {
      {"subtitle", "\"  Navy  \"", "\"Navy\""},
      {"subtitle", "\"\"", "\"Eigene Vorlage\""},
      {"subtitle", "null", "\"Eigene Vorlage\""},
      {"foreground", "\"#0f172a\"", "\"#0F172A\""},
      {"foreground", "\"#0F172\"", "\"#0F172A\""},
      {"foreground", "\"0F172A\"", "\"#0F172A\""},
      {"foreground", "\"#0F172A\\n\"", "\"#0F172A\""},
      {"background", "\"#abcdef\"", "\"#ABCDEF\""},
      {"background", "\"#FFF\"", "\"#FFFFFF\""},
      {"dotStyle", "\"Rounded\"", "\"rounded\""},
      {"dotStyle", "\"classy-rounded\"", "\"classy-rounded\""},
      {"dotStyle", "\"extra-rounded\"", "\"rounded\""},
      {"cornerStyle", "\"square\"", "\"square\""},
      {"cornerStyle", "\"dots\"", "\"extra-rounded\""},
      {"cornerDotStyle", "\"square\"", "\"rounded\""},
      {"logo", "\"data:image/svg+xml;base64,AA\"", "null"},
      {"logo", "\"data:image/png,AA\"", "null"},
      {"logo", "\"DATA:IMAGE/PNG;base64,AA\"", "\"DATA:IMAGE/PNG;base64,AA\""},
      {"logo", "\"data:image/webp;\"", "\"data:image/webp;\""},
      {"logo", "5", "null"},
      {"logoSize", "null", "0.2"},
      {"logoSize", "0", "0.2"},
      {"logoSize", "\"\"", "0.2"},
      {"logoSize", "\"0\"", "0.1"},
      {"logoSize", "0.05", "0.1"},
      {"logoSize", "0.5", "0.28"},
      {"logoSize", "\"0.25\"", "0.25"},
      {"logoSize", "\" 0.17 \"", "0.17"},
      {"logoSize", "\"abc\"", "0.2"},
      {"logoSize", "true", "0.28"},
      {"logoSize", "false", "0.2"},
      {"filenamePrefix", "\"\"", "\"QR\""},
      {"filenamePrefix", "\"  MK  \"", "\"MK\""},
      {"defaultCompany", "\" Muster GmbH \"", "\"Muster GmbH\""},
      {"defaultCompany", "2024", "\"2024\""},
      {"filenameScheme", "\"city-station\"", "\"city-station\""},
      {"filenameScheme", "\"Station-City\"", "\"station-city\""},
      {"filenameScheme", "\"company-station-branch-city\"", "\"company-station-branch-city\""},
      {"filenameScheme", "null", "\"station-city\""},
  };
  for (const auto& c : cases) {
    const std::string raw = std::string("{\"name\":\"N\",\"") + c.field + "\":" + c.raw + "}";
    auto preset = normalized(raw);
    ASSERT_TRUE(preset) << raw;
    EXPECT_EQ(presetToJson(*preset)[c.field], Json::parse(c.stored)) << raw;
  }
}

TEST(NormalizePreset, CutsNamesInUtf16UnitsAfterTrimming) {
  EXPECT_EQ(normalized("{\"name\":\"" + std::string(70, 'x') + "\"}")->name, std::string(60, 'x'));
  // The trimmed name has 61 units and a space at unit 60: the cut keeps it.
  const std::string spaced = std::string(59, 'a') + " b";
  EXPECT_EQ(normalized("{\"name\":\"  " + spaced + "\"}")->name, std::string(59, 'a') + " ");
  // 31 characters outside the BMP are 62 units; 30 fit.
  std::string emoji;
  for (int i = 0; i < 31; ++i) emoji += "😀";
  EXPECT_EQ(normalized("{\"name\":\"" + emoji + "\"}")->name, emoji.substr(0, 30 * 4));
}

TEST(NormalizePreset, LogoLimitCountsCharacters) {
  const std::string prefix = "data:image/png;base64,";
  const std::string exact = prefix + std::string(kMaxLogoLength - prefix.size(), 'A');
  Json raw = {{"name", "Marke"}, {"logo", exact}};
  EXPECT_EQ(normalizePreset(&raw)->logo, exact);
  raw["logo"] = exact + "A";
  EXPECT_EQ(normalizePreset(&raw).message(), "Logo in „Marke“ ist zu groß.");
  // A logo of other type is dropped without looking at its size.
  raw["logo"] = "data:image/gif;" + exact;
  EXPECT_EQ(normalizePreset(&raw)->logo, "");
}

TEST(NormalizePreset, KeepsAcceptableIdsOnly) {
  const struct {
    const char* id;
    bool kept;
  } cases[] = {
      {"Custom-Team.A_1", true}, {"CUSTOM-x", true},    {"custom-", false},   {"custom-ä", false},
      {"team-1", false},         {"custom-x y", false}, {" custom-x", false}, {"custom-x\\n", false},
  };
  for (const auto& c : cases) {
    auto preset = normalized(std::string("{\"name\":\"Team\",\"id\":\"") + c.id + "\"}", fixedClock(35));
    ASSERT_TRUE(preset);
    if (c.kept) {
      EXPECT_EQ(preset->id, c.id);
    } else {
      EXPECT_EQ(preset->id, "custom-team-z") << c.id;
    }
  }
  EXPECT_EQ(normalized("{\"name\":\"Team\",\"id\":\"custom-a\"}", fixedClock(35, false))->id, "custom-team-z");
}

TEST(NormalizePreset, DropsUnknownFieldsAndIsStableOnItsOwnResult) {
  auto first = normalized(R"({"name":"Lumora ","id":"custom-l","_builtin":true,"extra":1,"logoSize":"0.25"})");
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->builtin);
  const Json stored = presetToJson(*first);
  EXPECT_EQ(stored.size(), 13u);
  EXPECT_EQ(
      toCompactJson(stored),
      R"({"id":"custom-l","name":"Lumora","subtitle":"Eigene Vorlage","foreground":"#0F172A",)"
      R"("background":"#FFFFFF","dotStyle":"rounded","cornerStyle":"extra-rounded","cornerDotStyle":"rounded",)"
      R"("logo":null,"logoSize":0.25,"filenamePrefix":"QR","defaultCompany":"","filenameScheme":"station-city"})");
  EXPECT_EQ(*normalizePreset(&stored), *first);
}

TEST(NormalizePreset, ReadsTheClockOnlyToMakeAnId) {
  int reads = 0;
  NormalizeOptions options;
  options.clock = [&reads] { return ++reads; };
  const Json withId = {{"name", "A"}, {"id", "custom-a"}};
  ASSERT_TRUE(normalizePreset(&withId, options));
  EXPECT_EQ(reads, 0);
  const Json withoutId = {{"name", "A"}};
  ASSERT_TRUE(normalizePreset(&withoutId, options));
  EXPECT_EQ(reads, 1);
}

TEST(MakePresetId, SlugAndBase36TimeStamp) {
  const std::int64_t now = 1715000000000;  // "lvuypx4w" in base 36
  EXPECT_EQ(makePresetId("Müller & Söhne", now), "custom-muller-sohne-lvuypx4w");
  EXPECT_EQ(makePresetId("Straße", now), "custom-stra-e-lvuypx4w");
  EXPECT_EQ(makePresetId("???", now), "custom-vorlage-lvuypx4w");
  EXPECT_EQ(makePresetId("", now), "custom-vorlage-lvuypx4w");
  EXPECT_EQ(makePresetId("  Clean Kopie  ", 0), "custom-clean-kopie-0");
  EXPECT_EQ(makePresetId("ÉCOLE 2024", 35), "custom-ecole-2024-z");
  EXPECT_EQ(makePresetId("Clean", now), makePresetId("Clean", now));
}

TEST(MakePresetId, UniqueIdAppendsCounters) {
  std::set<std::string> used = {"custom-a-1", "custom-a-1-2"};
  const IdTaken taken = [&used](std::string_view id) { return used.count(std::string(id)) != 0; };
  EXPECT_EQ(uniqueId("custom-b-1", taken), "custom-b-1");
  EXPECT_EQ(uniqueId("custom-a-1", taken), "custom-a-1-3");

  // Two templates of the same name made in the same millisecond.
  NormalizeOptions options = fixedClock(1);
  options.idTaken = taken;
  const Json raw = {{"name", "A"}};
  EXPECT_EQ(normalizePreset(&raw, options)->id, "custom-a-1-3");
}

TEST(SafeTextAndValidColor, TurnFieldValuesIntoText) {
  const Json number = 2024;
  const Json fraction = 0.5;
  const Json yes = true;
  const Json list = Json::array({1, "a"});
  EXPECT_EQ(safeText(&number), "2024");
  EXPECT_EQ(safeText(&fraction), "0.5");
  EXPECT_EQ(safeText(&yes), "true");
  EXPECT_EQ(safeText(&list), "[1,\"a\"]");
  EXPECT_EQ(safeText(nullptr), "");
  const Json longText = std::string(100, 'x');
  EXPECT_EQ(safeText(&longText).size(), 80u);
  const Json color = "#a1b2c3";
  EXPECT_EQ(validColor(&color, "#000000"), "#A1B2C3");
  EXPECT_EQ(validColor(&number, "#000000"), "#000000");
}

TEST(PresetDesign, CarriesTheSevenDesignFields) {
  const Json raw = {{"name", "A"}, {"foreground", "#112233"}, {"dotStyle", "dots"}, {"logoSize", 0.25}};
  const core::Design design = presetDesign(*normalizePreset(&raw));
  EXPECT_EQ(design.foreground, "#112233");
  EXPECT_EQ(design.background, "#FFFFFF");
  EXPECT_EQ(design.dotStyle, core::DotStyle::Dots);
  EXPECT_EQ(design.cornerStyle, core::CornerStyle::ExtraRounded);
  EXPECT_EQ(design.logoSize, 0.25);
  EXPECT_FALSE(design.hasLogo());
}

// A transparent background is an optional field: records without it read
// and write exactly as before, and only the value true switches it on.
TEST(NormalizePreset, ATransparentBackgroundIsAnOptionalField) {
  Json raw = {{"id", "custom-klar-1"}, {"name", "Klar"}, {"background", "#FFFFFF"}};
  const Preset plain = *normalizePreset(&raw);
  EXPECT_FALSE(plain.transparentBackground);
  EXPECT_FALSE(presetToJson(plain).contains("transparentBackground"));
  EXPECT_EQ(presetToJson(plain).size(), 13u);
  EXPECT_EQ(presetDesign(plain).background, "#FFFFFF");

  raw["transparentBackground"] = true;
  const Preset clear = *normalizePreset(&raw);
  EXPECT_TRUE(clear.transparentBackground);
  EXPECT_EQ(clear.background, "#FFFFFF");  // kept for when the ground is wanted again
  const Json written = presetToJson(clear);
  EXPECT_EQ(written.back(), true);
  EXPECT_EQ(written.size(), 14u);
  EXPECT_TRUE(presetDesign(clear).transparentBackground());
  EXPECT_EQ(*normalizePreset(&written), clear);

  for (const Json& other : {Json("true"), Json(1), Json(false), Json(nullptr)}) {
    raw["transparentBackground"] = other;
    EXPECT_FALSE(normalizePreset(&raw)->transparentBackground) << other.dump();
  }
}

}  // namespace
}  // namespace lumora::presets
