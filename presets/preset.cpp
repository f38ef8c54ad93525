#include "presets/preset.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/text.h"
#include "core/unicode.h"
#include "presets/design_extras.h"

namespace lumora::presets {
namespace {

bool isAsciiAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Only texts that begin with an accepted image type are logos.
bool isAcceptedLogo(std::string_view text) {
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
  record["filenameScheme"] = preset.filenameScheme ? core::toText(*preset.filenameScheme) : "";
  if (preset.transparentBackground) record["transparentBackground"] = true;
  writeDesignExtras(record, preset.extras);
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
  preset.filenameScheme = core::templateSchemeFromText(recordText(record, "filenameScheme"));
  preset.transparentBackground = isTrue(findMember(record, "transparentBackground"));
  if (auto extras = readDesignExtras(record)) preset.extras = std::move(*extras);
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
  design.extras = preset.extras;
  return design;
}

std::string safeText(const Json* value, size_t max) { return safeText(jsonToText(value), max); }

std::string safeText(std::string_view text, size_t max) { return core::cutUtf16(core::trim(text), max); }

std::string validColor(const Json* value, std::string_view fallback) { return validColor(jsonToText(value), fallback); }

std::string validColor(std::string_view text, std::string_view fallback) {
  const bool valid = text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), [](char c) {
                       return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                     });
  return valid ? core::asciiUpper(text) : std::string(fallback);
}

namespace {

// A size read from a non-empty value (none for an empty one), limited to its range.
double clampReadLogoSize(std::optional<double> size) {
  if (!size || std::isnan(*size)) return core::kDefaultLogoSize;
  return std::clamp(*size, core::kMinLogoSize, core::kMaxLogoSize);
}

std::optional<double> readLogoSize(const Json* value) {
  if (isFalsy(value)) return std::nullopt;
  return jsonToNumber(*value);
}

}  // namespace

double clampLogoSize(const Json* value) { return clampReadLogoSize(readLogoSize(value)); }

double clampLogoSize(double value) {
  return clampReadLogoSize(value == 0 ? std::nullopt : std::optional<double>(value));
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

core::Result<Preset> normalizePreset(const PresetFields& fields, const NormalizeOptions& options) {
  Preset preset;
  preset.name = safeText(fields.name, kMaxNameLength);
  if (preset.name.empty()) return core::Error{std::string(kMissingPresetName)};

  if (isAcceptedLogo(fields.logo)) {
    // A byte count within the limit bounds the UTF-16 length as well.
    if (fields.logo.size() > kMaxLogoLength && core::utf16Length(fields.logo) > kMaxLogoLength) {
      return core::Error{logoTooLargeMessage(preset.name)};
    }
    preset.logo = fields.logo;
  }

  if (options.preserveId && isOwnPresetId(fields.id)) {
    preset.id = fields.id;
  } else {
    const std::int64_t now = options.clock ? options.clock() : systemNowMs();
    preset.id = uniqueId(makePresetId(preset.name, now), options.idTaken);
  }
  preset.subtitle = safeText(fields.subtitle, kMaxSubtitleLength);
  if (preset.subtitle.empty()) preset.subtitle = "Eigene Vorlage";
  preset.foreground = validColor(fields.foreground, "#0F172A");
  preset.background = validColor(fields.background, "#FFFFFF");
  preset.dotStyle = fields.dotStyle;
  preset.cornerStyle = fields.cornerStyle;
  preset.cornerDotStyle = core::CornerDotStyle::Rounded;
  preset.logoSize = clampReadLogoSize(fields.logoSize);
  preset.filenamePrefix = safeText(fields.filenamePrefix, kMaxPrefixLength);
  if (preset.filenamePrefix.empty()) preset.filenamePrefix = "QR";
  preset.defaultCompany = safeText(fields.defaultCompany, kMaxCompanyLength);
  preset.filenameScheme = fields.filenameScheme.value_or(core::FilenameScheme::StationCity);
  preset.transparentBackground = fields.transparentBackground;
  preset.extras = fields.extras;
  preset.builtin = false;
  return preset;
}

core::Result<Preset> normalizePreset(const Json* raw, const NormalizeOptions& options) {
  if (raw == nullptr || !(raw->is_object() || raw->is_array())) return core::Error{std::string(kInvalidPresetData)};
  const Json& record = *raw;
  const Json* logo = findMember(record, "logo");
  PresetFields fields;
  fields.id = recordText(record, "id");
  fields.name = recordText(record, "name");
  fields.subtitle = recordText(record, "subtitle");
  fields.foreground = recordText(record, "foreground");
  fields.background = recordText(record, "background");
  fields.dotStyle = core::dotStyleFromText(optionText(findMember(record, "dotStyle")));
  fields.cornerStyle = core::cornerStyleFromText(optionText(findMember(record, "cornerStyle")));
  fields.logo = logo != nullptr && logo->is_string() ? logo->get<std::string>() : "";
  fields.logoSize = readLogoSize(findMember(record, "logoSize"));
  fields.filenamePrefix = recordText(record, "filenamePrefix");
  fields.defaultCompany = recordText(record, "defaultCompany");
  fields.filenameScheme = core::findFilenameScheme(optionText(findMember(record, "filenameScheme")));
  fields.transparentBackground = isTrue(findMember(record, "transparentBackground"));
  auto extras = readDesignExtras(record);
  if (!extras) return extras.error();
  fields.extras = std::move(*extras);
  return normalizePreset(fields, options);
}

}  // namespace lumora::presets
