#include "app/commands/session.h"

#include "app/interface/interface_controller.h"
#include "presets/app_config.h"

namespace lumora::app {

Session::Session(presets::Clock clock)
    : clock_(clock ? std::move(clock) : presets::Clock(presets::systemNowMs)),
      store_(presets::StateStore::defaultDirectory()) {}

presets::PresetLibrary& Session::presets() {
  if (!presets_) {
    presets_ = std::make_unique<presets::PresetLibrary>(
        presets::appConfig(), [this](const std::string& document) { return store_.save(document); }, clock_);
    presets::StartupState state = presets::readStartupState(store_, clock_());
    startupWarnings_ = std::move(state.warnings);
    auto warnings = presets_->adopt(state.document ? &*state.document : nullptr);
    startupWarnings_.insert(startupWarnings_.end(), warnings.begin(), warnings.end());
  }
  return *presets_;
}

const std::vector<std::string>& Session::startupWarnings() {
  presets();
  return startupWarnings_;
}

void Session::reloadPresets() {
  presets::PresetLibrary& library = presets();
  std::optional<Json> document;
  if (auto text = store_.load(); text && text->has_value()) {
    if (auto parsed = parseJson(**text); parsed && parsed->is_object()) document = std::move(parsed).value();
  }
  library.adopt(document ? &*document : nullptr);
}

Session::~Session() = default;

InterfaceController& Session::interface() {
  if (!interface_) interface_ = std::make_unique<InterfaceController>(presets(), artifacts_);
  return *interface_;
}

}  // namespace lumora::app
