// The payload encoder: the exact text a QR code holds for each kind of content
// (web address with campaign parameters, phone, e-mail, WhatsApp, Wi-Fi,
// contact card, free text). Pure functions; they never fail.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/enum_text.h"

namespace lumora::core {

enum class ContentType { Url, Phone, Email, Whatsapp, Wifi, Vcard, Text };

// The type key ("url", "phone", "email", "whatsapp", "wifi", "vcard", "text").
std::string_view contentTypeKey(ContentType type);
std::optional<ContentType> contentTypeFromKey(std::string_view key);
// The field keys a type reads, in the order of its input fields.
std::span<const std::string_view> fieldKeys(ContentType type);

// The host of WhatsApp's click-to-chat links.
inline constexpr std::string_view kWhatsappHost = "wa.me";

// The entered values of one content type, keyed by field key, exactly as
// entered. An absent key reads as empty text; `hidden` (Wi-Fi) is a truth value.
struct PayloadValues {
  std::map<std::string, std::string, std::less<>> texts;
  bool hidden = false;

  std::string_view text(std::string_view key) const;
};

// The payload text for a type key and its values; empty for an unknown type and
// for a `url` or `text` without content.
std::string encodePayload(std::string_view type, const PayloadValues& values);
std::string encodePayload(ContentType type, const PayloadValues& values);

// The campaign parameters an address gets: none, utm_… or mtm_… (Matomo).
enum class TrackingMode { None, Utm, Mtm };
inline constexpr EnumTexts<TrackingMode, 3> kTrackingModeTexts{{{
    {TrackingMode::None, "none"},
    {TrackingMode::Utm, "utm"},
    {TrackingMode::Mtm, "mtm"},
}}};
inline std::string_view toText(TrackingMode mode) { return kTrackingModeTexts.text(mode); }
inline std::optional<TrackingMode> findTrackingMode(std::string_view text) { return kTrackingModeTexts.find(text); }

// The normalised address with the campaign parameters of `values`
// (`trackingMode` and the five `tracking_` fields). Without tracking (an
// empty mode or "none") the address keeps the form it was typed in; "mtm"
// writes mtm_ parameters, any other mode utm_ ones; an address a browser
// would reject comes back without parameters.
std::string applyTracking(std::string_view url, const PayloadValues& values);

// Trimmed; "https://" put in front unless it starts with http:// or https://
// in any letter case. Empty stays empty.
std::string normalizedUrl(std::string_view raw);
// Trimmed, without white space, "(", ")", "/" and "-".
std::string cleanPhone(std::string_view value);
// A backslash before every backslash, ";", ",", ":" and double quote.
std::string escapeWifi(std::string_view value);

}  // namespace lumora::core
