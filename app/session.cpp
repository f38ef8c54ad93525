#include "app/session.h"

#include "app/interface_controller.h"
#include "presets/app_config.h"

namespace lumora::app {

Session::Session(presets::Clock clock)
    : clock_(clock ? std::move(clock) : presets::Clock(presets::systemNowMs)),
      store_(presets::StateStore::defaultDirectory()) {}

presets::PresetLibrary& Session::presets() {
  if (!presets_) {
    presets_ = std::make_unique<presets::PresetLibrary>(presets::appConfig(), store_, clock_);
    // A broken file is kept aside first; then the library takes over the
    // file as it is, and knows it as the stored document from then on.
    startupWarnings_ = presets::readStartupState(store_, clock_()).warnings;
    auto warnings = presets_->refresh();
    startupWarnings_.insert(startupWarnings_.end(), warnings.begin(), warnings.end());
  }
  return *presets_;
}

const std::vector<std::string>& Session::startupWarnings() {
  presets();
  return startupWarnings_;
}

Session::~Session() = default;

InterfaceController& Session::interface() {
  if (!interface_) interface_ = std::make_unique<InterfaceController>(*this);
  return *interface_;
}

}  // namespace lumora::app
