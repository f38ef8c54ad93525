#include "batch/file_naming.h"

#include <gtest/gtest.h>

namespace lumora::batch {
namespace {

const NamingTemplate kClean{"", "QR", "company-branch-city"};
const NamingTemplate kLumora{"", "Lumora-QR", "company-branch-city"};

TEST(FileNaming, NameBases) {
  struct Case {
    MetadataValues values;
    std::string scheme;
    NamingTemplate naming;
    std::string fallback;
    std::string base;
  } cases[] = {
      {{}, "company-branch-city", kClean, "URL", "QR URL"},
      {{}, "company-branch-city", kLumora, "URL", "Lumora-QR URL"},
      {{}, "company-branch-city", kLumora, "VCARD", "Lumora-QR VCARD"},
      {{"Muster GmbH", "", "Zentrale", "Hamburg"},
       "company-branch-city",
       kClean,
       "URL",
       "Muster GmbH Zentrale Hamburg"},
      {{"Muster GmbH", "4711", "Zentrale", "Hamburg"},
       "company-station-branch-city",
       kClean,
       "URL",
       "Muster GmbH 4711 Zentrale Hamburg"},
      {{"Muster GmbH", "4711", "Zentrale", "Hamburg"}, "company-station-city", kClean, "1", "Muster GmbH 4711 Hamburg"},
      {{"A/B: Nord", "", "", "Kiel"}, "company-branch-city", kClean, "URL", "A B Nord Kiel"},
      {{"Muster GmbH.", "", "", "Kiel"}, "company-branch-city", kClean, "URL", "Muster GmbH Kiel"},
      {{"Muster GmbH . .", "", "", ""}, "company-branch-city", kClean, "URL", "Muster GmbH URL"},
      {{"...", "", "", ""}, "company-branch-city", {"Firma X", "QR", ""}, "URL", "URL"},
      {{"   ", "", "", ""}, "company-branch-city", {"Firma X", "QR", ""}, "URL", "URL"},
      {{"", "", "", ""}, "company-branch-city", {"Firma X", "QR", ""}, "URL", "Firma X URL"},
      {{"", "", "", ""}, "company-branch-city", {"", "", ""}, "URL", "QR URL"},
      {{"", "4711", "", ""}, "station-city", kClean, "PHONE", "4711 PHONE"},
      {{"", "", "", ""}, "station-city", kClean, "3", "3"},
      {{"", "2", "", ""}, "station-city", kClean, "2", "2"},
      {{"", "", "", ""}, "station-city", kClean, "...", "QR-Code"},
      {{"", "4711", "", "Hamburg"}, "city-station", kClean, "1", "Hamburg 4711"},
      {{"", "4711", "", "Hamburg"}, "", kClean, "1", "4711 Hamburg"},
      {{"", "4711", "", "Hamburg"}, "Company-Branch-City", kClean, "1", "4711 Hamburg"},
      {{" /Nord", "", "", ""}, "company-branch-city", kClean, "1", " Nord 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buildFilenameBase(c.values, c.scheme, c.naming, c.fallback), c.base) << c.values.company << c.scheme;
  }
  EXPECT_EQ(buildFilenameBase({}, "station-city", kClean), "QR");
}

TEST(FileNaming, SchemesAndTheirTexts) {
  for (auto scheme : {FilenameScheme::StationCity, FilenameScheme::CityStation, FilenameScheme::CompanyStationCity,
                      FilenameScheme::CompanyBranchCity, FilenameScheme::CompanyStationBranchCity}) {
    EXPECT_EQ(filenameSchemeFromText(toText(scheme)), scheme);
    EXPECT_TRUE(isFilenameScheme(toText(scheme)));
  }
  EXPECT_FALSE(isFilenameScheme(""));
  EXPECT_TRUE(isOfferedScheme("company-station-city"));
  EXPECT_FALSE(isOfferedScheme("station-city"));
  EXPECT_FALSE(isOfferedScheme("city-station"));
  EXPECT_EQ(filenameParts({"A", "1", "B", "C"}, "unbekannt"), (std::vector<std::string>{"1", "C"}));
  EXPECT_EQ(batchScheme("company-station-city", kClean), "company-station-city");
  EXPECT_EQ(batchScheme("", {"", "QR", "city-station"}), "city-station");
  EXPECT_EQ(batchScheme("", {"", "QR", ""}), "company-branch-city");
}

TEST(FileNaming, RepeatedNamesAreNumbered) {
  RepeatedNames names;
  EXPECT_EQ(names.next("Muster GmbH Hamburg"), "Muster GmbH Hamburg");
  EXPECT_EQ(names.next("Muster GmbH Hamburg"), "Muster GmbH Hamburg (2)");
  EXPECT_EQ(names.next("muster gmbh hamburg"), "muster gmbh hamburg");  // letter case counts
  EXPECT_EQ(names.next("Muster GmbH Hamburg"), "Muster GmbH Hamburg (3)");
}

TEST(FileNaming, NoNameIsHandedOutTwice) {
  RepeatedNames names;
  EXPECT_EQ(names.next("X"), "X");
  EXPECT_EQ(names.next("X (2)"), "X (2)");      // a row's own base that looks numbered
  EXPECT_EQ(names.next("X"), "X (3)");          // (2) is taken: count on
  EXPECT_EQ(names.next("X (3)"), "X (3) (2)");  // the base is taken by a number
  EXPECT_EQ(names.next("X"), "X (4)");
}

}  // namespace
}  // namespace lumora::batch
