// The interface's controller: start-up, the single-code workflow, the
// template lists and the batch tab. The page forwards each user action as an
// event; the controller keeps the form's state, applies the product's rules
// and answers with a ViewPatch of what the window shows next.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/interface/design_controls.h"
#include "app/interface/view_patch.h"
#include "batch/file_naming.h"
#include "core/design.h"
#include "core/payload_encoder.h"
#include "core/result.h"
#include "json/json_text.h"

namespace lumora::presets {
struct Preset;
}

namespace lumora::app {

class Session;
class BatchTab;
class PresetsTab;

// What the single-code form holds, as the page shows it.
struct SingleCodeForm {
  std::string type = "url";
  core::PayloadValues values;
  DesignControls design;                       // colours, shapes and logo size as the controls show them
  std::string customLogo;                      // uploaded logo (PNG data: URL) or empty
  std::string company, station, branch, city;  // file-name metadata
  std::string scheme;                          // empty while the list shows no option
  uint64_t revision = 0;                       // grows with every redraw-worthy change
};

class InterfaceController {
 public:
  explicit InterfaceController(Session& session);
  ~InterfaceController();

  // Everything the window shows after start-up.
  core::Result<Json> start();
  // One user action: {control, event, value, checked, key, id, action, file, …}.
  core::Result<Json> handle(const Json& event);

  // Shared with the template and batch tabs.
  Session& session() { return session_; }
  const SingleCodeForm& form() const { return form_; }
  // The design of the form over a template: the form's colours and shapes,
  // the uploaded logo, else the template's values.
  core::Design designFor(const presets::Preset& preset) const;
  core::Design designFor() const;
  // Redraws the template lists; the active template falls back to a visible one.
  void renderPresetLists(ViewPatch& view);
  // Makes a template active and gives its values to the form.
  void selectPreset(ViewPatch& view, const std::string& id, bool rerender);
  // The name base of a single export.
  std::string fileNameBase() const;

 private:
  void applyProductTheme(ViewPatch& view) const;
  void renderFields(ViewPatch& view);
  void updateFilenamePreview(ViewPatch& view) const;
  // Redraws the preview; with `validate` asks the page to run the check next.
  void updatePreview(ViewPatch& view, bool validate);
  void validateCurrent(ViewPatch& view, uint64_t revision);
  void swapColours(ViewPatch& view);
  void onLogo(ViewPatch& view, const Json& event);
  void download(ViewPatch& view, const std::string& extension);
  std::string payload() const;

  Session& session_;
  SingleCodeForm form_;
  std::unique_ptr<PresetsTab> presetsTab_;
  std::unique_ptr<BatchTab> batchTab_;
};

// Messages and labels of the single-code workflow.
inline constexpr std::string_view kEnterTargetHint = "Bitte zuerst ein Ziel eingeben.";
inline constexpr std::string_view kNotCheckedYet = "Noch nicht geprüft.";
inline constexpr std::string_view kStartFailedMessage = "Lumora QR konnte nicht vollständig gestartet werden.";

// "20 %" for 0.2: the value times 100, rounded, a space and "%".
std::string percentLabel(double value);

}  // namespace lumora::app
