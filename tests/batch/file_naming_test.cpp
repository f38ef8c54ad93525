#include "batch/file_naming.h"

#include <gtest/gtest.h>

namespace lumora::batch {
namespace {

using core::FilenameScheme;

const NamingTemplate kClean{"", "QR", FilenameScheme::CompanyBranchCity};
const NamingTemplate kLumora{"", "Lumora-QR", FilenameScheme::CompanyBranchCity};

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
      {{"...", "", "", ""}, "company-branch-city", {"Firma X", "QR", std::nullopt}, "URL", "URL"},
      {{"   ", "", "", ""}, "company-branch-city", {"Firma X", "QR", std::nullopt}, "URL", "URL"},
      {{"", "", "", ""}, "company-branch-city", {"Firma X", "QR", std::nullopt}, "URL", "Firma X URL"},
      {{"", "", "", ""}, "company-branch-city", {"", "", std::nullopt}, "URL", "QR URL"},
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
    // The scheme as naming reads its text: any text that names no scheme counts as station-city.
    EXPECT_EQ(buildFilenameBase(c.values, core::filenameSchemeFromText(c.scheme), c.naming, c.fallback), c.base)
        << c.values.company << c.scheme;
  }
  EXPECT_EQ(buildFilenameBase({}, FilenameScheme::StationCity, kClean), "QR");
}

TEST(FileNaming, TheBatchSchemeIsTheChosenOneElseTheTemplatesElseCompanyBranchCity) {
  EXPECT_EQ(filenameParts({"A", "1", "B", "C"}, FilenameScheme::StationCity), (std::vector<std::string>{"1", "C"}));
  EXPECT_EQ(batchScheme(FilenameScheme::CompanyStationCity, kClean), FilenameScheme::CompanyStationCity);
  EXPECT_EQ(batchScheme(std::nullopt, {"", "QR", FilenameScheme::CityStation}), FilenameScheme::CityStation);
  EXPECT_EQ(batchScheme(std::nullopt, {"", "QR", std::nullopt}), FilenameScheme::CompanyBranchCity);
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
