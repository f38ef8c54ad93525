#include "app/interface/design_controls.h"

#include <cmath>

#include "core/number_format.h"
#include "core/text.h"
#include "presets/preset.h"

namespace lumora::app {
namespace {

constexpr std::string_view kNames[] = {"fgColor", "fgHex", "bgColor", "bgHex", "dotStyle", "cornerStyle", "logoSize"};

}  // namespace

std::string percentLabel(double value) {
  return std::to_string(static_cast<long>(std::floor(value * 100 + 0.5))) + " %";
}

bool isHexColour6(std::string_view text) {
  return text.size() == 7 && text[0] == '#' &&
         text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string_view::npos;
}

std::string pickerColour(std::string_view text) { return isHexColour6(text) ? core::asciiUpper(text) : "#000000"; }

std::string DesignControls::id(std::string_view name) const {
  if (prefix.empty()) return std::string(name);
  std::string result = prefix + std::string(name);
  result[prefix.size()] = static_cast<char>(result[prefix.size()] - 'a' + 'A');
  return result;
}

void DesignControls::addControls(ControlTable& table, const std::function<void(ViewPatch&)>& changed) {
  for (std::string_view name : kNames) {
    table.add(id(name), [this, name, changed](ViewPatch& view, const PageEvent& event) {
      if (set(view, name, event.value) && changed) changed(view);
    });
  }
}

void DesignControls::showColours(ViewPatch& view) const {
  view.setValue(id("fgColor"), fgColor);
  view.setValue(id("fgHex"), fgHex);
  view.setValue(id("bgColor"), bgColor);
  view.setValue(id("bgHex"), bgHex);
}

void DesignControls::fill(ViewPatch& view, const presets::Preset& preset, double size) {
  fgHex = preset.foreground;
  fgColor = pickerColour(preset.foreground);
  bgHex = preset.background;
  bgColor = pickerColour(preset.background);
  dotStyle = std::string(core::toText(preset.dotStyle));
  cornerStyle = std::string(core::toText(preset.cornerStyle));
  logoSize = core::formatNumber(size);
  show(view);
}

void DesignControls::show(ViewPatch& view) const {
  showColours(view);
  view.setValue(id("dotStyle"), dotStyle);
  view.setValue(id("cornerStyle"), cornerStyle);
  view.setValue(id("logoSize"), logoSize);
  view.setText(id("logoSizeLabel"), percentLabel(core::textToNumber(logoSize)));
}

bool DesignControls::set(ViewPatch& view, std::string_view name, const std::string& value) {
  if (name == "dotStyle" || name == "cornerStyle") {
    (name == "dotStyle" ? dotStyle : cornerStyle) = value;
    return true;
  }
  if (name == "logoSize") {
    logoSize = value;
    view.setText(id("logoSizeLabel"), percentLabel(core::textToNumber(value)));
    return true;
  }
  const bool foreground = name.substr(0, 2) == "fg";
  std::string& hex = foreground ? fgHex : bgHex;
  std::string& picker = foreground ? fgColor : bgColor;
  if (name == "fgColor" || name == "bgColor") {
    picker = core::asciiUpper(value);
    hex = picker;
    view.setValue(id(foreground ? "fgHex" : "bgHex"), hex);
    return true;
  }
  hex = value;
  if (!isHexColour6(value)) return false;
  picker = core::asciiUpper(value);
  view.setValue(id(foreground ? "fgColor" : "bgColor"), picker);
  return true;
}

void DesignControls::swapColours(ViewPatch& view) {
  const std::string f = fgHex.empty() ? "#0F172A" : fgHex;
  const std::string b = bgHex.empty() ? "#F8FAFC" : bgHex;
  fgHex = core::asciiUpper(b);
  fgColor = pickerColour(b);
  bgHex = core::asciiUpper(f);
  bgColor = pickerColour(f);
  showColours(view);
}

}  // namespace lumora::app
