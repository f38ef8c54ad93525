#include "presets/preset.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/text.h"
#include "core/unicode.h"

namespace lumora::presets {
namespace {

bool isAsciiAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Only texts that begin with an accepted image type are logos.
bool isAcceptedLogo(const Json* value) {
  if (value == nullptr || !value->is_string()) return false;
  const std::string& text = value->get_ref<const std::string&>();
  return core::startsWithIgnoringAsciiCase(text, "data:image/png;") ||
         core::startsWithIgnoringAsciiCase(text, "data:image/jpeg;") ||
         core::startsWithIgnoringAsciiCase(text, "data:image/webp;");
}

// The member as it stands when it is a text, else the empty text; the shape
// readers compare it exactly with their option texts and fall back to the
// template defaults (rounded, extra-rounded) for anything else.
std::string_view optionText(const Json* value) {
  return value != nullptr && value->is_string() ? std::string_view(value->get_ref<const std::string&>()) : "";
}

std::string toBase36(std::int64_t value) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (value <= 0) return "0";
  std::string digits;
  for (auto rest = static_cast<std::uint64_t>(value); rest > 0; rest /= 36) digits += kDigits[rest % 36];
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::string recordText(const Json& record, std::string_view key) { return jsonToText(findMember(record, key)); }

// Only the value true switches an optional flag on.
bool isTrue(const Json* value) { return value != nullptr && value->is_boolean() && value->get<bool>(); }

}  // namespace

std::string logoTooLargeMessage(std::string_view name) { return "Logo in „" + std::string(name) + "“ ist zu groß."; }

Json presetToJson(const Preset& preset) {
  Json record = Json::object();
  record["id"] = preset.id;
  record["name"] = preset.name;
  record["subtitle"] = preset.subtitle;
  record["foreground"] = preset.foreground;
  record["background"] = preset.background;
  record["dotStyle"] = core::toText(preset.dotStyle);
  record["cornerStyle"] = core::toText(preset.cornerStyle);
  record["cornerDotStyle"] = core::toText(preset.cornerDotStyle);
  record["logo"] = preset.logo.empty() ? Json(nullptr) : Json(preset.logo);
  record["logoSize"] = preset.logoSize;
  record["filenamePrefix"] = preset.filenamePrefix;
  record["defaultCompany"] = preset.defaultCompany;
  record["filenameScheme"] = preset.filenameScheme;
  if (preset.transparentBackground) record["transparentBackground"] = true;
  return record;
}

Preset builtinPresetFromJson(const Json& record) {
  Preset preset;
  preset.id = recordText(record, "id");
  preset.name = recordText(record, "name");
  preset.subtitle = recordText(record, "subtitle");
  preset.foreground = recordText(record, "foreground");
  preset.background = recordText(record, "background");
  preset.dotStyle = core::dotStyleFromText(recordText(record, "dotStyle"));
  preset.cornerStyle = core::cornerStyleFromText(recordText(record, "cornerStyle"));
  preset.cornerDotStyle = core::cornerDotStyleFromText(recordText(record, "cornerDotStyle"));
  preset.logo = recordText(record, "logo");
  const Json* size = findMember(record, "logoSize");
  preset.logoSize = size == nullptr ? core::kDefaultLogoSize : jsonToNumber(*size);
  preset.filenamePrefix = recordText(record, "filenamePrefix");
  preset.defaultCompany = recordText(record, "defaultCompany");
  preset.filenameScheme = recordText(record, "filenameScheme");
  preset.transparentBackground = isTrue(findMember(record, "transparentBackground"));
  preset.builtin = true;
  return preset;
}

core::Design presetDesign(const Preset& preset) {
  core::Design design;
  design.foreground = preset.foreground;
  design.background = preset.background;
  design.dotStyle = preset.dotStyle;
  design.cornerStyle = preset.cornerStyle;
  design.cornerDotStyle = preset.cornerDotStyle;
  design.logo = preset.logo;
  design.logoSize = preset.logoSize;
  if (preset.transparentBackground) design.background = core::kTransparentBackground;
  return design;
}

std::string safeText(const Json* value, size_t max) { return core::cutUtf16(core::trim(jsonToText(value)), max); }

std::string validColor(const Json* value, std::string_view fallback) {
  const std::string text = jsonToText(value);
  const bool valid = text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), [](char c) {
                       return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                     });
  return valid ? core::asciiUpper(text) : std::string(fallback);
}

double clampLogoSize(const Json* value) {
  if (isFalsy(value)) return core::kDefaultLogoSize;
  const double number = jsonToNumber(*value);
  if (std::isnan(number)) return core::kDefaultLogoSize;
  return std::clamp(number, core::kMinLogoSize, core::kMaxLogoSize);
}

bool isOwnPresetId(std::string_view id) {
  constexpr std::string_view kPrefix = "custom-";
  if (id.size() <= kPrefix.size() || !core::startsWithIgnoringAsciiCase(id, kPrefix)) return false;
  return std::all_of(id.begin() + kPrefix.size(), id.end(),
                     [](char c) { return isAsciiAlphanumeric(c) || c == '.' || c == '_' || c == '-'; });
}

std::string makePresetId(std::string_view name, std::int64_t nowMs) {
  const std::string folded =
      core::toLowerCase(core::removeCombiningDiacritics(core::toNfd(name.empty() ? "vorlage" : name)));
  std::string slug;
  bool inRun = false;
  for (size_t pos = 0; pos < folded.size();) {
    const char32_t c = core::nextCodePoint(folded, pos);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      slug += static_cast<char>(c);
      inRun = false;
    } else if (!inRun) {
      slug += '-';
      inRun = true;
    }
  }
  const size_t first = slug.find_first_not_of('-');
  slug = first == std::string::npos ? "" : slug.substr(first, slug.find_last_not_of('-') - first + 1);
  if (slug.empty()) slug = "vorlage";
  return "custom-" + slug + "-" + toBase36(nowMs);
}

std::set<std::string, std::less<>> recordIds(const Json& records) {
  std::set<std::string, std::less<>> ids;
  for (const Json& record : records) ids.insert(jsonToText(findMember(record, "id")));
  return ids;
}

std::string uniqueId(const std::string& id, const IdTaken& taken) {
  if (!taken || !taken(id)) return id;
  for (int n = 2;; ++n) {
    std::string candidate = id + "-" + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

core::Result<Preset> normalizePreset(const Json* raw, const NormalizeOptions& options) {
  if (raw == nullptr || !(raw->is_object() || raw->is_array())) return core::Error{std::string(kInvalidPresetData)};
  const Json& record = *raw;

  Preset preset;
  preset.name = safeText(findMember(record, "name"), kMaxNameLength);
  if (preset.name.empty()) return core::Error{std::string(kMissingPresetName)};

  if (const Json* logo = findMember(record, "logo"); isAcceptedLogo(logo)) {
    const std::string& text = logo->get_ref<const std::string&>();
    // A byte count within the limit bounds the UTF-16 length as well.
    if (text.size() > kMaxLogoLength && core::utf16Length(text) > kMaxLogoLength) {
      return core::Error{logoTooLargeMessage(preset.name)};
    }
    preset.logo = text;
  }

  const std::string rawId = jsonToText(findMember(record, "id"));
  if (options.preserveId && isOwnPresetId(rawId)) {
    preset.id = rawId;
  } else {
    const std::int64_t now = options.clock ? options.clock() : systemNowMs();
    preset.id = uniqueId(makePresetId(preset.name, now), options.idTaken);
  }
  preset.subtitle = safeText(findMember(record, "subtitle"), kMaxSubtitleLength);
  if (preset.subtitle.empty()) preset.subtitle = "Eigene Vorlage";
  preset.foreground = validColor(findMember(record, "foreground"), "#0F172A");
  preset.background = validColor(findMember(record, "background"), "#FFFFFF");
  preset.dotStyle = core::dotStyleFromText(optionText(findMember(record, "dotStyle")));
  preset.cornerStyle = core::cornerStyleFromText(optionText(findMember(record, "cornerStyle")));
  preset.cornerDotStyle = core::CornerDotStyle::Rounded;
  preset.logoSize = clampLogoSize(findMember(record, "logoSize"));
  preset.filenamePrefix = safeText(findMember(record, "filenamePrefix"), kMaxPrefixLength);
  if (preset.filenamePrefix.empty()) preset.filenamePrefix = "QR";
  preset.defaultCompany = safeText(findMember(record, "defaultCompany"), kMaxCompanyLength);
  const std::string_view scheme = optionText(findMember(record, "filenameScheme"));
  const bool allowed = std::find(kAllowedFilenameSchemes.begin(), kAllowedFilenameSchemes.end(), scheme) !=
                       kAllowedFilenameSchemes.end();
  preset.filenameScheme = allowed ? scheme : "station-city";
  preset.transparentBackground = isTrue(findMember(record, "transparentBackground"));
  preset.builtin = false;
  return preset;
}

}  // namespace lumora::presets
