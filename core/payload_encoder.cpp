#include "core/payload_encoder.h"

#include <array>

#include "core/text.h"
#include "core/url.h"

namespace lumora::core {
namespace {

constexpr std::string_view kUrlFields[] = {
    "url",          "trackingMode", "tracking_source", "tracking_medium", "tracking_campaign", "tracking_content",
    "tracking_term"};
constexpr std::string_view kPhoneFields[] = {"phone"};
constexpr std::string_view kEmailFields[] = {"email", "subject", "body"};
constexpr std::string_view kWhatsappFields[] = {"phone", "message"};
constexpr std::string_view kWifiFields[] = {"ssid", "password", "encryption", "hidden"};
constexpr std::string_view kVcardFields[] = {"firstName", "lastName", "company", "phone", "email", "website"};
constexpr std::string_view kTextFields[] = {"text"};

struct TypeEntry {
  ContentType type;
  std::string_view key;
  std::span<const std::string_view> fields;
};

constexpr std::array<TypeEntry, 7> kTypes = {{
    {ContentType::Url, "url", kUrlFields},
    {ContentType::Phone, "phone", kPhoneFields},
    {ContentType::Email, "email", kEmailFields},
    {ContentType::Whatsapp, "whatsapp", kWhatsappFields},
    {ContentType::Wifi, "wifi", kWifiFields},
    {ContentType::Vcard, "vcard", kVcardFields},
    {ContentType::Text, "text", kTextFields},
}};

const TypeEntry& entry(ContentType type) { return kTypes[static_cast<size_t>(type)]; }

// Tracking fields in the order they are applied, with their parameter names.
struct TrackingField {
  std::string_view key;
  std::string_view utmName;
  std::string_view mtmName;
};

constexpr TrackingField kTrackingFields[] = {
    {"tracking_source", "utm_source", "mtm_source"},
    {"tracking_medium", "utm_medium", "mtm_medium"},
    {"tracking_campaign", "utm_campaign", "mtm_campaign"},
    {"tracking_content", "utm_content", "mtm_content"},
    {"tracking_term", "utm_term", "mtm_kwd"},
};

// A contact-card text value: backslash, comma and semicolon escaped, every line
// break (CR LF, LF or CR) written as "\n", so no value can split or add a field.
std::string escapeVcardText(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\' || c == ',' || c == ';') {
      out += '\\';
      out += c;
    } else if (c == '\r' || c == '\n') {
      out += "\\n";
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string encodeEmail(const PayloadValues& values) {
  std::string out = "mailto:";
  out += trim(values.text("email"));
  QueryParameters parameters;
  if (const auto subject = values.text("subject"); !subject.empty()) parameters.append("subject", subject);
  if (const auto body = values.text("body"); !body.empty()) parameters.append("body", body);
  if (!parameters.pairs().empty()) {
    out += '?';
    out += parameters.serialize();
  }
  return out;
}

std::string encodeWhatsapp(const PayloadValues& values) {
  std::string number = cleanPhone(values.text("phone"));
  if (!number.empty() && number.front() == '+') number.erase(0, 1);
  std::string out = "https://";
  out += kWhatsappHost;
  out += '/';
  out += number;
  if (const auto message = values.text("message"); !message.empty()) {
    out += "?text=";
    appendPercentEncoded(out, message, PercentEncodeSet::Component);
  }
  return out;
}

std::string encodeWifi(const PayloadValues& values) {
  const std::string_view encryption = values.text("encryption");
  std::string out = "WIFI:T:";
  out += encryption.empty() ? "WPA" : encryption;
  out += ";S:";
  out += escapeWifi(values.text("ssid"));
  out += ";P:";
  out += escapeWifi(values.text("password"));
  out += ";H:";
  out += values.hidden ? "true" : "false";
  out += ";;";
  return out;
}

std::string encodeVcard(const PayloadValues& values) {
  const std::string_view firstName = values.text("firstName");
  const std::string_view lastName = values.text("lastName");
  std::string fullName(firstName);
  if (!firstName.empty() && !lastName.empty()) fullName += ' ';
  fullName += lastName;

  std::string out = "BEGIN:VCARD\nVERSION:3.0\nN:";
  out += escapeVcardText(lastName);
  out += ';';
  out += escapeVcardText(firstName);
  out += ";;;\nFN:";
  out += escapeVcardText(trim(fullName));
  if (const auto company = values.text("company"); !company.empty()) {
    out += "\nORG:";
    out += escapeVcardText(company);
  }
  if (const auto phone = values.text("phone"); !phone.empty()) {
    out += "\nTEL;TYPE=CELL:";
    out += cleanPhone(phone);
  }
  if (const auto email = values.text("email"); !email.empty()) {
    out += "\nEMAIL:";
    out += email;
  }
  if (const auto website = values.text("website"); !website.empty()) {
    out += "\nURL:";
    out += normalizedUrl(website);
  }
  out += "\nEND:VCARD";
  return out;
}

}  // namespace

std::string_view contentTypeKey(ContentType type) { return entry(type).key; }

std::optional<ContentType> contentTypeFromKey(std::string_view key) {
  for (const TypeEntry& type : kTypes) {
    if (type.key == key) return type.type;
  }
  return std::nullopt;
}

std::span<const std::string_view> fieldKeys(ContentType type) { return entry(type).fields; }

std::string_view PayloadValues::text(std::string_view key) const {
  auto it = texts.find(key);
  return it == texts.end() ? std::string_view() : std::string_view(it->second);
}

std::string normalizedUrl(std::string_view raw) {
  const std::string_view address = trim(raw);
  if (address.empty()) return {};
  if (startsWithIgnoringAsciiCase(address, "http://") || startsWithIgnoringAsciiCase(address, "https://")) {
    return std::string(address);
  }
  return "https://" + std::string(address);
}

std::string cleanPhone(std::string_view value) {
  const std::string_view trimmed = trim(value);
  std::string out;
  out.reserve(trimmed.size());
  for (size_t pos = 0; pos < trimmed.size();) {
    const size_t start = pos;
    const char32_t c = nextCodePoint(trimmed, pos);
    if (isWhiteSpace(c) || c == '(' || c == ')' || c == '/' || c == '-') continue;
    out.append(trimmed, start, pos - start);
  }
  return out;
}

std::string escapeWifi(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 4);
  for (char c : value) {
    if (c == '\\' || c == ';' || c == ',' || c == ':' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string applyTracking(std::string_view url, const PayloadValues& values) {
  std::string address = normalizedUrl(url);
  const std::string_view modeText = values.text("trackingMode");
  const std::optional<TrackingMode> mode = findTrackingMode(modeText);
  if (address.empty() || modeText.empty() || mode == TrackingMode::None) return address;
  std::optional<Url> parsed = parseUrl(address);
  if (!parsed) return address;

  const bool mtm = mode == TrackingMode::Mtm;
  std::optional<QueryParameters> parameters;
  for (const TrackingField& field : kTrackingFields) {
    const std::string_view value = trim(values.text(field.key));
    if (value.empty()) continue;
    if (!parameters) parameters = QueryParameters::parse(parsed->query.value_or(""));
    parameters->set(mtm ? field.mtmName : field.utmName, value);
  }
  if (parameters) parsed->query = parameters->serialize();
  return serializeUrl(*parsed);
}

std::string encodePayload(ContentType type, const PayloadValues& values) {
  switch (type) {
    case ContentType::Url: return applyTracking(values.text("url"), values);
    case ContentType::Phone: return "tel:" + cleanPhone(values.text("phone"));
    case ContentType::Email: return encodeEmail(values);
    case ContentType::Whatsapp: return encodeWhatsapp(values);
    case ContentType::Wifi: return encodeWifi(values);
    case ContentType::Vcard: return encodeVcard(values);
    case ContentType::Text: return std::string(values.text("text"));
  }
  return {};
}

std::string encodePayload(std::string_view type, const PayloadValues& values) {
  const std::optional<ContentType> known = contentTypeFromKey(type);
  return known ? encodePayload(*known, values) : std::string();
}

}  // namespace lumora::core
