// The design controls of a form: two colour pairs (picker and hex text), the
// module and marker lists and the logo-size slider with its label. The
// single-code form names them fgColor, fgHex, …, the template editor
// presetFgColor, presetFgHex, ….
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/interface/view_patch.h"

namespace lumora::presets {
struct Preset;
}

namespace lumora::app {

struct DesignControls {
  DesignControls() = default;
  explicit DesignControls(std::string idPrefix) : prefix(std::move(idPrefix)) {}

  std::string prefix;                          // "" or "preset"
  std::string fgHex, fgColor, bgHex, bgColor;  // text fields and the pickers' colours
  std::string dotStyle, cornerStyle;
  std::string logoSize;  // the slider's value as text

  // The element id of a control ("fgHex", or "presetFgHex" with the prefix).
  std::string id(std::string_view name) const;
  // The plain name of one of these controls, or nothing for any other id.
  std::optional<std::string> nameOf(std::string_view control) const;

  // Takes a template's colours and shapes and `logoSize`, and shows them.
  void fill(ViewPatch& view, const presets::Preset& preset, double logoSize);
  // One input in a control. A picker gives its text field the colour in
  // capitals; a text field moves its picker only when it holds a complete
  // colour. True when the design changed (an incomplete colour changes nothing).
  bool set(ViewPatch& view, std::string_view name, const std::string& value);
  // Shows both colour pairs as they are.
  void showColours(ViewPatch& view) const;
};

}  // namespace lumora::app
