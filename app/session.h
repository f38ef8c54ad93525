// The working state behind the commands: what the interface holds while it runs.
#pragma once

#include "app/artifacts.h"
#include "core/qr_engine.h"

namespace lumora::app {

class Session {
 public:
  Session() = default;

  // The preview engine of the single-code workflow (620 px).
  core::QrEngine& previewEngine() { return preview_; }
  // Files made for saving, until the front end hands them over.
  ArtifactStore& artifacts() { return artifacts_; }

 private:
  ArtifactStore artifacts_;
  core::QrEngine preview_{core::kPreviewSize};
};

}  // namespace lumora::app
