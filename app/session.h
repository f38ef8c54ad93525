// The working state behind the commands: what the interface holds while it runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/artifacts.h"
#include "core/qr_engine.h"
#include "presets/clock.h"
#include "presets/preset_library.h"
#include "presets/state_store.h"

namespace lumora::app {

class InterfaceController;

class Session {
 public:
  // `clock` makes template ids and time stamps; the system clock when empty.
  // The state file lives in the user's data folder (XDG_DATA_HOME, else
  // ~/.local/share) and is first read when the templates are first needed.
  explicit Session(presets::Clock clock = {});
  ~Session();

  // The preview engine of the single-code workflow (620 px).
  core::QrEngine& previewEngine() { return preview_; }
  // Files made for saving, until the front end hands them over.
  ArtifactStore& artifacts() { return artifacts_; }

  const presets::Clock& clock() const { return clock_; }
  const presets::StateStore& stateStore() const { return store_; }

  // The template library, read from the state file at first use; a broken
  // file is kept aside then (see readStartupState).
  presets::PresetLibrary& presets();
  // Messages of that first read, for the log.
  const std::vector<std::string>& startupWarnings();

  // The controller of the window's page, made at first use.
  InterfaceController& interface();

 private:
  ArtifactStore artifacts_;
  core::QrEngine preview_{core::kPreviewSize};
  presets::Clock clock_;
  presets::StateStore store_;
  std::unique_ptr<presets::PresetLibrary> presets_;
  std::vector<std::string> startupWarnings_;
  std::unique_ptr<InterfaceController> interface_;
};

}  // namespace lumora::app
