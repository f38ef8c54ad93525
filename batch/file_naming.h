// Export file names: the naming schemes, the name base of a code built from
// its metadata, and the numbering of repeated names within one archive.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lumora::batch {

enum class FilenameScheme { StationCity, CityStation, CompanyStationCity, CompanyBranchCity, CompanyStationBranchCity };

// The option text to the scheme; any other text (the empty one included)
// counts as station-city.
FilenameScheme filenameSchemeFromText(std::string_view text);
std::string_view toText(FilenameScheme scheme);
// Whether the text names one of the five schemes exactly.
bool isFilenameScheme(std::string_view text);
// Whether the scheme choice lists offer the scheme: company-branch-city,
// company-station-city and company-station-branch-city, in that order.
inline constexpr std::string_view kOfferedSchemes[] = {"company-branch-city", "company-station-city",
                                                       "company-station-branch-city"};
bool isOfferedScheme(std::string_view text);

inline constexpr std::string_view kDefaultBatchScheme = "company-branch-city";

// The four descriptive values of a code, as entered.
struct MetadataValues {
  std::string company;
  std::string station;
  std::string branch;
  std::string city;
};

// What naming takes from a design template.
struct NamingTemplate {
  std::string defaultCompany;
  std::string filenamePrefix;
  std::string filenameScheme;
};

// The cleaned, non-empty parts the scheme selects, in the scheme's order.
std::vector<std::string> filenameParts(const MetadataValues& values, std::string_view scheme);

// The name base (no extension): the company falls back to the template's
// default company, then its prefix, then "QR" (only when it is the empty
// text); with fewer than two parts the cleaned fallback is appended unless it
// repeats a part; "QR-Code" when nothing remains.
std::string buildFilenameBase(const MetadataValues& values, std::string_view scheme, const NamingTemplate& naming,
                              std::string_view fallback = "QR");

// The scheme of a batch run: the chosen one, else the template's, else
// company-branch-city.
std::string batchScheme(std::string_view chosen, const NamingTemplate& naming);

// Names of one archive: the first occurrence of a base keeps it, later ones
// get " (2)", " (3)", … . No name is handed out twice: a number that is
// taken, or a base that an earlier number already produced, counts on.
class RepeatedNames {
 public:
  std::string next(const std::string& base);

 private:
  std::unordered_map<std::string, int> occurrences_;
  std::unordered_set<std::string> taken_;
};

}  // namespace lumora::batch
