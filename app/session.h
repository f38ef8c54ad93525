// The working state behind the commands: what the interface holds while it runs.
#pragma once

#include "core/qr_engine.h"

namespace lumora::app {

class Session {
 public:
  Session() = default;

  // The preview engine of the single-code workflow (620 px).
  core::QrEngine& previewEngine() { return preview_; }

 private:
  core::QrEngine preview_{core::kPreviewSize};
};

}  // namespace lumora::app
