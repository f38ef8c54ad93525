#include "app/interface/single_code_tab.h"

#include "app/interface/artifacts.h"
#include "app/interface/interface_controller.h"
#include "app/interface/template_naming.h"
#include "batch/file_naming.h"
#include "core/number_format.h"
#include "core/pdf_writer.h"
#include "core/raster.h"
#include "core/text.h"
#include "presets/preset.h"
#include "presets/preset_library.h"

namespace lumora::app {
namespace {

// The follow-up that runs the check of the drawing just made.
constexpr std::string_view kCheckControl = "validate";

FieldView line(std::string_view label, std::string_view key, std::string_view placeholder = "") {
  FieldView field;
  field.label = label;
  field.key = key;
  field.placeholder = placeholder;
  return field;
}

FieldView ofKind(FieldView::Kind kind, FieldView field) {
  field.kind = kind;
  return field;
}

FieldView choice(std::string_view label, std::string_view key, std::vector<Option> options) {
  FieldView field = ofKind(FieldView::Kind::Select, line(label, key));
  field.options = std::move(options);
  return field;
}

FieldView row(FieldView first, FieldView second) {
  FieldView field;
  field.kind = FieldView::Kind::Row;
  field.children = {std::move(first), std::move(second)};
  return field;
}

std::vector<Option> trackingOptions() {
  return {{std::string(core::toText(core::TrackingMode::None)), "Keine Tracking-Parameter"},
          {std::string(core::toText(core::TrackingMode::Utm)), "UTM"},
          {std::string(core::toText(core::TrackingMode::Mtm)), "MTM / Matomo"}};
}

// The fields of a type as the content-type table describes them: its labels,
// placeholders and choices; a date with a time is entered as one line.
std::vector<FieldView> tableFields(core::ContentType type) {
  std::vector<FieldView> fields;
  for (const core::FieldInfo& info : core::contentTypeInfo(type).fields) {
    FieldView field = line(info.label, info.key, info.placeholder);
    if (info.kind == core::FieldKind::Area) field.kind = FieldView::Kind::Area;
    if (info.kind == core::FieldKind::Email) field.kind = FieldView::Kind::Email;
    if (info.kind == core::FieldKind::Choice) {
      field.kind = FieldView::Kind::Select;
      for (const core::FieldOption& option : info.options)
        field.options.push_back({std::string(option.value), std::string(option.label)});
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

// The input fields of each content type, in the order they are shown.
std::vector<FieldView> fieldsOf(core::ContentType type) {
  using Kind = FieldView::Kind;
  switch (type) {
    case core::ContentType::Phone: return {line("Telefonnummer", "phone", "+49 ...")};
    case core::ContentType::Email:
      return {ofKind(Kind::Email, line("E-Mail-Adresse", "email", "name@beispiel.de")),
              line("Betreff", "subject", "Optional"), ofKind(Kind::Area, line("Nachricht", "body", "Optional"))};
    case core::ContentType::Whatsapp:
      return {line("WhatsApp-Nummer", "phone", "+49 ..."),
              ofKind(Kind::Area, line("Nachricht", "message", "Optional"))};
    case core::ContentType::Wifi:
      return {line("WLAN-Name (SSID)", "ssid"), line("Passwort", "password"),
              row(choice("Verschlüsselung", "encryption", {{"WPA", "WPA"}, {"WEP", "WEP"}, {"nopass", "Offen"}}),
                  choice("Netzwerk", "hidden", {{"", "Sichtbar"}, {"1", "Versteckt"}}))};
    case core::ContentType::Vcard:
      return {row(line("Vorname", "firstName"), line("Nachname", "lastName")), line("Firma", "company"),
              row(line("Telefon", "phone"), line("E-Mail", "email")), line("Webseite", "website")};
    case core::ContentType::Text: return {ofKind(Kind::Area, line("Text", "text", "Beliebiger Text"))};
    case core::ContentType::Epc:
    case core::ContentType::Event:
    case core::ContentType::Geo:
    case core::ContentType::Sms: return tableFields(type);
    case core::ContentType::Url: break;
  }
  FieldView tracking;
  tracking.kind = Kind::Section;
  tracking.summary = "Tracking-Parameter (optional)";
  tracking.children = {
      choice("Schema", "trackingMode", trackingOptions()),
      row(line("Quelle", "tracking_source", "z. B. offline"), line("Medium", "tracking_medium", "z. B. qr")),
      line("Kampagne", "tracking_campaign", "z. B. initiativbewerbung"),
      row(line("Content / Variante", "tracking_content", "z. B. kampagne_hamburg_a"),
          line("Keyword / Term", "tracking_term", "optional"))};
  tracking.note = "Die Parameter werden direkt in den Ziel-Link geschrieben. Lumora erhält dadurch keine Scan-Daten.";
  return {line("Webadresse", "url", "https://..."), std::move(tracking)};
}

// The values a freshly drawn set of fields holds: empty texts, choice lists at their first option.
core::PayloadValues initialValues(core::ContentType type) {
  core::PayloadValues values;
  if (type == core::ContentType::Url) values.texts["trackingMode"] = core::toText(core::TrackingMode::None);
  if (type == core::ContentType::Wifi) values.texts["encryption"] = "WPA";
  if (type >= core::ContentType::Epc) {
    for (const core::FieldInfo& info : core::contentTypeInfo(type).fields) {
      if (info.kind == core::FieldKind::Choice && !info.options.empty()) {
        values.texts[std::string(info.key)] = info.options.front().value;
      }
    }
  }
  return values;
}

}  // namespace

// The handlers of the form's controls; the constructor registers them by control id.
struct SingleCodeTab::Handlers {
  static void chooseTemplate(SingleCodeTab& tab, ViewPatch& view, const PageEvent& event) {
    tab.selectPreset(view, event.value, true);
  }

  static void chooseType(SingleCodeTab& tab, ViewPatch& view, const PageEvent& event) {
    tab.form_.type = core::contentTypeFromKey(event.value).value_or(core::ContentType::Url);
    tab.form_.values = initialValues(tab.form_.type);
    tab.showFields(view);
    tab.updateFilenamePreview(view);
    tab.updatePreview(view, false);
  }

  static void editPayload(SingleCodeTab& tab, ViewPatch& view, const PageEvent& event) {
    if (event.key == "hidden") {
      tab.form_.values.hidden = event.value == "1";
    } else if (!event.key.empty()) {
      tab.form_.values.texts[event.key] = event.value;
    }
    tab.updatePreview(view, false);
  }

  static void chooseScheme(SingleCodeTab& tab, ViewPatch& view, const PageEvent& event) {
    tab.form_.scheme = core::findFilenameScheme(event.value);
    tab.updateFilenamePreview(view);
  }

  static void swapColours(SingleCodeTab& tab, ViewPatch& view, const PageEvent&) {
    tab.form_.design.swapColours(view);
    tab.updatePreview(view, false);
  }

  // Without an uploaded logo the template's own logo, if any, is drawn again.
  static void takeLogo(SingleCodeTab& tab, ViewPatch& view, const PageEvent& event) {
    const LogoStep step = receiveLogo(view, event, tab.form_.customLogo);
    if (step == LogoStep::Taken || step == LogoStep::Removed) tab.updatePreview(view, false);
  }

  static void generate(SingleCodeTab& tab, ViewPatch& view, const PageEvent&) { tab.updatePreview(view, true); }

  // A verdict for a drawing that has since changed would describe the wrong code.
  static void check(SingleCodeTab& tab, ViewPatch& view, const PageEvent& event) {
    if (event.revision != tab.form_.revision) return;
    core::ValidationResult result = tab.preview_.validate(tab.payload());
    if (!result.supported) {
      view.setStatusText("Erzeugt");
      view.setCheckLine(StatusKind::Neutral, result.message);
      return;
    }
    const bool ok = result.ok.value_or(false);
    view.setStatus(ok ? StatusKind::Ok : StatusKind::Error, ok ? "Geprüft" : "Prüfen");
    view.setCheckLine(ok ? StatusKind::Ok : StatusKind::Error, result.message);
    tab.print_.requestForecast(view);
  }

  static void savePng(SingleCodeTab& tab, ViewPatch& view, const PageEvent&) { save(tab, view, "png"); }
  static void saveSvg(SingleCodeTab& tab, ViewPatch& view, const PageEvent&) { save(tab, view, "svg"); }

  // The window's menu saves the preview as a print PDF as well (50 mm, the design's colours).
  static void savePdf(SingleCodeTab& tab, ViewPatch& view, const PageEvent&) {
    const auto drawing = tab.preview_.drawing();
    if (!drawing) return;  // nothing drawn yet: nothing to save, nothing to say
    auto pdf = core::writePdf(*drawing, {core::kDefaultPrintMm, tab.fileNameBase(), {}, {}});
    if (!pdf) return;
    offer(tab, view, "pdf", "application/pdf", std::move(*pdf));
  }
  static void save(SingleCodeTab& tab, ViewPatch& view, const std::string& extension) {
    auto blob = tab.preview_.blob(extension);
    if (!blob) return;  // nothing drawn yet: nothing to save, nothing to say
    offer(tab, view, extension, blob->mediaType, std::move(blob->bytes));
  }
  static void offer(SingleCodeTab& tab, ViewPatch& view, const std::string& extension, const std::string& mediaType,
                    std::string bytes) {
    tab.offerFile(view, extension, mediaType, std::move(bytes));
  }
};

SingleCodeTab::SingleCodeTab(InterfaceController& controller) : controller_(controller) {
  controls_.add(*this, {on("presetSelect", &Handlers::chooseTemplate), on("qrType", &Handlers::chooseType),
                        on("payload", &Handlers::editPayload), on("filenameScheme", &Handlers::chooseScheme),
                        on("swapColorsBtn", &Handlers::swapColours), on("customLogo", &Handlers::takeLogo),
                        on("generateBtn", &Handlers::generate), on(kCheckControl, &Handlers::check),
                        on("downloadPng", &Handlers::savePng), on("downloadSvg", &Handlers::saveSvg),
                        on("downloadPdf", &Handlers::savePdf)});
  const auto renamed = [this](ViewPatch& view) { updateFilenamePreview(view); };
  controls_.addText("metaCompany", form_.company, renamed);
  controls_.addText("metaStation", form_.station, renamed);
  controls_.addText("metaBranch", form_.branch, renamed);
  controls_.addText("metaCity", form_.city, renamed);
  form_.design.addControls(controls_, [this](ViewPatch& view) { updatePreview(view, false); });
  print_.addControls(controls_);
}

void SingleCodeTab::start(ViewPatch& view) {
  form_ = SingleCodeForm{};
  form_.values = initialValues(form_.type);
  showFields(view);
  view.setValue("qrType", core::contentTypeKey(form_.type));
  print_.start(view);
  presets::PresetLibrary& library = controller_.library();
  library.selectPreset(library.config().defaultPreset);
  selectPreset(view, library.activePresetId(), true);
}

void SingleCodeTab::showTemplateChoice(ViewPatch& view) const {
  const presets::PresetLibrary& library = controller_.library();
  std::vector<Option> options;
  for (const presets::Preset* preset : library.visiblePresets()) {
    options.push_back({preset->id, preset->name + " – " + preset->subtitle});
  }
  view.setOptions("presetSelect", options, library.activePresetId());
}

void SingleCodeTab::showFields(ViewPatch& view) { view.showFields(fieldsOf(form_.type)); }

core::Design SingleCodeTab::designFor(const presets::Preset& preset) const {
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
  if (!controls.logoSize.empty()) design.logoSize = core::textToNumber(controls.logoSize);
  return design;
}

void SingleCodeTab::selectPreset(ViewPatch& view, const std::string& id, bool redrawLists) {
  presets::PresetLibrary& library = controller_.library();
  library.selectPreset(id);
  const presets::Preset& preset = library.preset(id);
  form_.design.fill(view, preset, preset.logoSize);
  form_.customLogo.clear();
  form_.transparentBackground = preset.transparentBackground;
  view.setChecked("transparentBackground", form_.transparentBackground);
  form_.company = preset.defaultCompany;
  form_.scheme = offeredScheme(preset.filenameScheme.value_or(core::FilenameScheme::StationCity));
  view.setText("previewPresetName", preset.name);
  view.clearFile("customLogo");
  view.setValue("metaCompany", form_.company);
  view.setValue("filenameScheme", schemeListValue(form_.scheme));
  if (redrawLists) controller_.renderTemplateLists(view);
  updateFilenamePreview(view);
  updatePreview(view, false);
}

std::string SingleCodeTab::fileNameBase() const {
  const presets::Preset& preset = controller_.library().preset();
  const batch::MetadataValues values{form_.company, form_.station, form_.branch, form_.city};
  return batch::buildFilenameBase(values, form_.scheme.value_or(core::FilenameScheme::StationCity),
                                  namingTemplateOf(preset), core::asciiUpper(core::contentTypeKey(form_.type)));
}

void SingleCodeTab::updateFilenamePreview(ViewPatch& view) const {
  view.setText("filenamePreview", fileNameBase() + ".png");
}

std::string SingleCodeTab::payload() const { return core::encodePayload(form_.type, form_.values); }

core::Design SingleCodeTab::currentDesign() const {
  core::Design design = designFor(controller_.library().preset());
  if (form_.transparentBackground) design.background = core::kTransparentBackground;
  return design;
}

core::ErrorCorrectionLevel SingleCodeTab::errorCorrectionLevel() const {
  return core::errorCorrectionLevel(form_.type);
}

void SingleCodeTab::setTransparentBackground(ViewPatch& view, bool transparent) {
  form_.transparentBackground = transparent;
  updatePreview(view, false);
}

void SingleCodeTab::offerFile(ViewPatch& view, const std::string& extension, const std::string& mediaType,
                              std::string bytes) {
  Artifact artifact;
  artifact.name = fileNameBase() + "." + extension;
  artifact.extension = extension;
  artifact.mediaType = mediaType;
  artifact.bytes = std::move(bytes);
  view.offerSave(controller_.artifacts().put(std::move(artifact)));
}

void SingleCodeTab::updatePreview(ViewPatch& view, bool check) {
  ++form_.revision;
  print_.drawingChanged(view);
  const std::string data = payload();
  if (data.empty()) {
    view.setCheckLine(StatusKind::Warn, kEnterTargetHint);
    return;
  }
  if (auto status = preview_.render(data, currentDesign(), errorCorrectionLevel()); !status) {
    view.setStatus(StatusKind::Error, "Fehler");
    view.setCheckLine(StatusKind::Error, status.message());
    return;
  }
  view.showDrawing(preview_.svg());
  view.setStatus(StatusKind::Neutral, "Erzeugt");
  view.setCheckLine(StatusKind::Neutral, kNotCheckedYet);
  if (check) {
    view.setStatusText("Prüfe …");
    PageEvent next = PageEvent::of(kCheckControl, "run");
    next.revision = form_.revision;
    view.followUp(next);
  }
}

}  // namespace lumora::app
