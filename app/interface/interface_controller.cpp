#include "app/interface/interface_controller.h"

#include <cmath>

#include "app/commands/args.h"
#include "app/commands/batch_commands.h"
#include "app/commands/session.h"
#include "app/interface/batch_tab.h"
#include "app/interface/page_events.h"
#include "app/interface/presets_tab.h"
#include "batch/file_naming.h"
#include "core/base64.h"
#include "core/number_format.h"
#include "core/raster.h"
#include "core/text.h"
#include "presets/preset.h"
#include "presets/preset_library.h"

namespace lumora::app {
namespace {

Json option(std::string_view value, std::string_view label) {
  return Json{{"value", std::string(value)}, {"label", std::string(label)}};
}

Json fieldDef(std::string_view kind, std::string_view label, std::string_view key, std::string_view placeholder = "") {
  Json f = Json::object();
  f["kind"] = std::string(kind);
  f["label"] = std::string(label);
  f["key"] = std::string(key);
  if (!placeholder.empty()) f["placeholder"] = std::string(placeholder);
  return f;
}

Json choice(std::string_view label, std::string_view key, Json options) {
  Json f = fieldDef("select", label, key);
  f["options"] = std::move(options);
  return f;
}

Json row(Json first, Json second) { return Json{{"kind", "row"}, {"children", Json::array({first, second})}}; }

// The input fields of each content type, in the order they are shown.
Json fieldsOf(std::string_view type) {
  if (type == "phone") return Json::array({fieldDef("line", "Telefonnummer", "phone", "+49 ...")});
  if (type == "email") {
    return Json::array({fieldDef("email", "E-Mail-Adresse", "email", "name@beispiel.de"),
                        fieldDef("line", "Betreff", "subject", "Optional"),
                        fieldDef("area", "Nachricht", "body", "Optional")});
  }
  if (type == "whatsapp") {
    return Json::array({fieldDef("line", "WhatsApp-Nummer", "phone", "+49 ..."),
                        fieldDef("area", "Nachricht", "message", "Optional")});
  }
  if (type == "wifi") {
    return Json::array(
        {fieldDef("line", "WLAN-Name (SSID)", "ssid"), fieldDef("line", "Passwort", "password"),
         row(choice("Verschlüsselung", "encryption",
                    Json::array({option("WPA", "WPA"), option("WEP", "WEP"), option("nopass", "Offen")})),
             choice("Netzwerk", "hidden", Json::array({option("", "Sichtbar"), option("1", "Versteckt")})))});
  }
  if (type == "vcard") {
    return Json::array({row(fieldDef("line", "Vorname", "firstName"), fieldDef("line", "Nachname", "lastName")),
                        fieldDef("line", "Firma", "company"),
                        row(fieldDef("line", "Telefon", "phone"), fieldDef("line", "E-Mail", "email")),
                        fieldDef("line", "Webseite", "website")});
  }
  if (type == "text") return Json::array({fieldDef("area", "Text", "text", "Beliebiger Text")});
  Json tracking = Json::object();
  tracking["kind"] = "section";
  tracking["summary"] = "Tracking-Parameter (optional)";
  tracking["children"] =
      Json::array({choice("Schema", "trackingMode",
                          Json::array({option("none", "Keine Tracking-Parameter"), option("utm", "UTM"),
                                       option("mtm", "MTM / Matomo")})),
                   row(fieldDef("line", "Quelle", "tracking_source", "z. B. offline"),
                       fieldDef("line", "Medium", "tracking_medium", "z. B. qr")),
                   fieldDef("line", "Kampagne", "tracking_campaign", "z. B. initiativbewerbung"),
                   row(fieldDef("line", "Content / Variante", "tracking_content", "z. B. kampagne_hamburg_a"),
                       fieldDef("line", "Keyword / Term", "tracking_term", "optional"))});
  tracking["note"] =
      "Die Parameter werden direkt in den Ziel-Link geschrieben. Lumora erhält dadurch keine Scan-Daten.";
  return Json::array({fieldDef("line", "Webadresse", "url", "https://..."), tracking});
}

// The values a freshly drawn set of fields holds: empty texts, choice lists at their first option.
core::PayloadValues initialValues(std::string_view type) {
  core::PayloadValues values;
  if (type == "url") values.texts["trackingMode"] = "none";
  if (type == "wifi") values.texts["encryption"] = "WPA";
  return values;
}

void setStatus(ViewPatch& view, std::string_view pill, std::string_view pillClass) {
  view.setText("statusPill", pill);
  view.element("statusPill")["className"] = "pill " + std::string(pillClass);
}

void setLine(ViewPatch& view, std::string_view line, std::string_view lineClass) {
  view.setText("validationText", line);
  view.element("validationText")["className"] = "validation " + std::string(lineClass);
}

std::string productText(const Json& product, std::string_view key, std::string_view fallback) {
  const Json* value = field(product, key);
  if (value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty())
    return value->get<std::string>();
  return std::string(fallback);
}

}  // namespace

std::string percentLabel(double value) {
  return std::to_string(static_cast<long>(std::floor(value * 100 + 0.5))) + " %";
}

InterfaceController::InterfaceController(Session& session)
    : session_(session),
      presetsTab_(std::make_unique<PresetsTab>(*this)),
      batchTab_(std::make_unique<BatchTab>(*this)) {}

InterfaceController::~InterfaceController() = default;

core::Result<Json> InterfaceController::start() {
  ViewPatch view;
  presets::PresetLibrary& library = session_.presets();
  const Json& product = library.config().product;
  if (!product.is_object() || !product.contains("theme")) return core::Error{std::string(kStartFailedMessage)};
  applyProductTheme(view);
  form_ = SingleCodeForm{};
  form_.values = initialValues(form_.type);
  renderPresetLists(view);
  renderFields(view);
  view.setValue("qrType", form_.type);
  // The start template: the configured default when visible, else the first visible one.
  library.selectPreset(library.config().defaultPreset);
  selectPreset(view, library.activePresetId(), true);
  batchTab_->start(view);
  return view.take();
}

void InterfaceController::applyProductTheme(ViewPatch& view) const {
  const presets::AppConfig& config = session_.presets().config();
  const Json& product = config.product;
  const Json& theme = product["theme"];
  Json style = Json::object();
  style["--brand-dark"] = productText(theme, "dark", "#0F172A");
  style["--brand-mid"] = productText(theme, "mid", "#64748B");
  style["--brand-accent"] = productText(theme, "accent", "#FC2667");
  style["--page-bg"] = productText(theme, "pageBg", "#f7f8f8");
  style["--brand-on-accent"] = productText(theme, "onAccent", "#0F172A");
  view["rootStyle"] = std::move(style);
  const std::string name = productText(product, "name", "");
  const std::string brand = productText(product, "brand", name);
  view["title"] = name;
  view.setText("brandName", brand);
  view.setText("brandProduct", productText(product, "label", "QR Generator"));
  view.setText("versionBadge", "Version " + config.version);
  view.setText("heroEyebrow", productText(product, "eyebrow", "CI QR GENERATOR"));
  view.element("heroTitle")["html"] = productText(product, "heroTitle", "Gebrandete QR-Codes.<br>Ohne Gefummel.");
  view.setText("heroText",
               productText(product, "heroText", "Vorlage wählen, Ziel eintragen, prüfen und herunterladen."));
  view.setText("heroChip", productText(product, "heroChip", "Lokal im Browser · statische QR-Codes"));
  view.setText("footerBrand", productText(product, "footerBrand", brand));
  view.setText("privacyHeadline", productText(product, "privacyHeadline", "Privacy First"));
  view.setText(
      "privacyCopy",
      productText(product, "privacyCopy",
                  "QR-Inhalte, Logos und Tabellen werden lokal im Browser verarbeitet. Keine Scan-Weiterleitung "
                  "über unseren Server."));
}

void InterfaceController::renderFields(ViewPatch& view) { view["fields"] = fieldsOf(form_.type); }

core::Design InterfaceController::designFor(const presets::Preset& preset) const {
  core::Design design = presets::presetDesign(preset);
  // A colour text that is not complete yet draws with the colour its picker still shows.
  const auto colour = [](const std::string& text, const std::string& picker, const std::string& fallback) {
    if (text.empty()) return fallback;
    if (core::parseHexColour(text)) return text;
    return picker.empty() ? fallback : picker;
  };
  const DesignControls& controls = form_.design;
  design.foreground = colour(controls.fgHex, controls.fgColor, preset.foreground);
  design.background = colour(controls.bgHex, controls.bgColor, preset.background);
  if (!controls.dotStyle.empty()) design.dotStyle = core::dotStyleFromText(controls.dotStyle);
  if (!controls.cornerStyle.empty()) design.cornerStyle = core::cornerStyleFromText(controls.cornerStyle);
  if (!form_.customLogo.empty()) design.logo = form_.customLogo;
  if (!controls.logoSize.empty()) design.logoSize = jsonToNumber(Json(controls.logoSize));
  return design;
}

core::Design InterfaceController::designFor() const { return designFor(session_.presets().preset()); }

void InterfaceController::renderPresetLists(ViewPatch& view) { presetsTab_->renderLists(view); }

void InterfaceController::selectPreset(ViewPatch& view, const std::string& id, bool rerender) {
  presets::PresetLibrary& library = session_.presets();
  library.selectPreset(id);
  const presets::Preset& preset = library.preset(id);
  form_.design.fill(view, preset, preset.logoSize);
  form_.customLogo.clear();
  form_.company = preset.defaultCompany;
  const std::string scheme = preset.filenameScheme.empty() ? "station-city" : preset.filenameScheme;
  form_.scheme = batch::isOfferedScheme(scheme) ? scheme : "";
  view.setText("previewPresetName", preset.name);
  view.clearFile("customLogo");
  view.setValue("metaCompany", form_.company);
  view.setValue("filenameScheme", form_.scheme);
  if (rerender) renderPresetLists(view);
  updateFilenamePreview(view);
  updatePreview(view, false);
}

std::string InterfaceController::fileNameBase() const {
  const presets::Preset& preset = session_.presets().preset();
  batch::MetadataValues values{form_.company, form_.station, form_.branch, form_.city};
  return batch::buildFilenameBase(values, form_.scheme, namingTemplateOf(preset), core::asciiUpper(form_.type));
}

void InterfaceController::updateFilenamePreview(ViewPatch& view) const {
  view.setText("filenamePreview", fileNameBase() + ".png");
}

std::string InterfaceController::payload() const { return core::encodePayload(form_.type, form_.values); }

void InterfaceController::updatePreview(ViewPatch& view, bool validate) {
  ++form_.revision;
  const std::string data = payload();
  if (data.empty()) {
    setLine(view, kEnterTargetHint, "warn");
    return;
  }
  core::QrEngine& engine = session_.previewEngine();
  if (auto status = engine.render(data, designFor()); !status) {
    setStatus(view, "Fehler", "bad");
    setLine(view, status.message(), "bad");
    return;
  }
  view["stage"] = engine.svg();
  setStatus(view, "Erzeugt", "neutral");
  setLine(view, kNotCheckedYet, "neutral");
  if (validate) {
    view.setText("statusPill", "Prüfe …");
    view["next"] = Json{{"control", "validate"}, {"event", "run"}, {"revision", form_.revision}};
  }
}

void InterfaceController::validateCurrent(ViewPatch& view, uint64_t revision) {
  // A verdict for a drawing that has since changed would describe the wrong code.
  if (revision != form_.revision) return;
  core::ValidationResult result = session_.previewEngine().validate(payload());
  if (!result.supported) {
    view.setText("statusPill", "Erzeugt");
    setLine(view, result.message, "neutral");
    return;
  }
  const bool ok = result.ok.value_or(false);
  setStatus(view, ok ? "Geprüft" : "Prüfen", ok ? "good" : "bad");
  setLine(view, result.message, ok ? "good" : "bad");
}

void InterfaceController::swapColours(ViewPatch& view) {
  DesignControls& controls = form_.design;
  const std::string f = controls.fgHex.empty() ? "#0F172A" : controls.fgHex;
  const std::string b = controls.bgHex.empty() ? "#F8FAFC" : controls.bgHex;
  controls.fgHex = core::asciiUpper(b);
  controls.fgColor = pickerColour(b);
  controls.bgHex = core::asciiUpper(f);
  controls.bgColor = pickerColour(f);
  controls.showColours(view);
  updatePreview(view, false);
}

void InterfaceController::onLogo(ViewPatch& view, const Json& event) {
  // Without an uploaded logo the template's own logo, if any, is drawn again.
  const LogoStep step = receiveLogo(view, event, "customLogo", form_.customLogo);
  if (step == LogoStep::Taken || step == LogoStep::Removed) updatePreview(view, false);
}

void InterfaceController::download(ViewPatch& view, const std::string& extension) {
  auto blob = session_.previewEngine().blob(extension);
  if (!blob) return;  // nothing drawn yet: nothing to save, nothing to say
  Artifact artifact;
  artifact.name = fileNameBase() + "." + extension;
  artifact.extension = extension;
  artifact.mediaType = blob->mediaType;
  artifact.bytes = std::move(blob->bytes);
  Artifact description = session_.artifacts().put(std::move(artifact));
  view["save"] = Json{{"id", description.id}, {"name", description.name}, {"extension", description.extension}};
}

core::Result<Json> InterfaceController::handle(const Json& event) {
  ViewPatch view;
  const std::string control = eventText(event, "control");
  const std::string value = eventText(event, "value");

  if (control == "payload") {
    const std::string key = eventText(event, "key");
    if (key == "hidden") {
      form_.values.hidden = value == "1";
    } else if (!key.empty()) {
      form_.values.texts[key] = value;
    }
    updatePreview(view, false);
  } else if (control == "qrType") {
    form_.type = core::contentTypeFromKey(value) ? value : "url";
    form_.values = initialValues(form_.type);
    renderFields(view);
    updateFilenamePreview(view);
    updatePreview(view, false);
  } else if (control == "metaCompany" || control == "metaStation" || control == "metaBranch" || control == "metaCity") {
    std::string& target = control == "metaCompany"   ? form_.company
                          : control == "metaStation" ? form_.station
                          : control == "metaBranch"  ? form_.branch
                                                     : form_.city;
    target = value;
    updateFilenamePreview(view);
  } else if (control == "filenameScheme") {
    form_.scheme = value;
    updateFilenamePreview(view);
  } else if (auto name = form_.design.nameOf(control)) {
    if (form_.design.set(view, *name, value)) updatePreview(view, false);
  } else if (control == "swapColorsBtn") {
    swapColours(view);
  } else if (control == "customLogo") {
    onLogo(view, event);
  } else if (control == "generateBtn") {
    updatePreview(view, true);
  } else if (control == "validate") {
    const Json* revision = field(event, "revision");
    validateCurrent(view, revision != nullptr && revision->is_number_unsigned() ? revision->get<uint64_t>() : 0);
  } else if (control == "downloadPng" || control == "downloadSvg") {
    download(view, control == "downloadPng" ? "png" : "svg");
  } else if (control == "presetSelect") {
    selectPreset(view, value, true);
  } else if (presetsTab_->handles(control)) {
    presetsTab_->handle(view, control, event);
  } else if (batchTab_->handles(control)) {
    batchTab_->handle(view, control, event);
  } else {
    return core::Error{"Unbekanntes Bedienelement „" + control + "“."};
  }
  return view.take();
}

}  // namespace lumora::app
