// The design options shared by every drawing command.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "core/design.h"
#include "core/qr_engine.h"

namespace lumora::cli {

struct DesignOptions {
  std::string foreground;
  std::string background;
  std::string dotStyle;
  std::string cornerStyle;
  std::string cornerDotStyle;
  std::string logoFile;
  double logoSize = 0;

  void addTo(CLI::App& command);
  // The design these options describe; a logo file is embedded as a data: URL.
  core::Design design() const;
};

// An engine of `size` pixels that has drawn `text` (standard input for "-")
// with the design. A size that is not positive is a usage error; the matrix
// overflow is a failure.
core::QrEngine drawnEngine(double size, const std::string& text, const DesignOptions& design);

// A PNG, JPEG or WebP file as a data: URL (base64), recognised by its first bytes.
std::string imageDataUrl(const std::string& path);

}  // namespace lumora::cli
