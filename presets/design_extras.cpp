#include "presets/design_extras.h"

namespace lumora::presets {
namespace {

const Json* present(const Json& record, std::string_view key) {
  const Json* value = findMember(record, key);
  return value == nullptr || value->is_null() ? nullptr : value;
}

core::Result<std::string> textOf(const Json* value, std::string_view what) {
  if (!value->is_string())
    return core::Error{"Ungültiger Wert für „" + std::string(what) + "“: erwartet wird ein Text."};
  return value->get<std::string>();
}

core::Result<std::string> colourOf(const Json* value, std::string_view key, std::string_view what) {
  auto text = textOf(value, key);
  if (!text) return text.error();
  return core::checkDesignColour(*text, what);
}

}  // namespace

void writeDesignExtras(Json& record, const core::DesignExtras& extras) {
  if (!extras.markerColor.empty()) record["markerColor"] = extras.markerColor;
  if (extras.errorCorrection)
    record["errorCorrection"] = std::string(core::errorCorrectionText(*extras.errorCorrection));
  if (extras.margin) record["margin"] = *extras.margin;
  if (extras.frame) {
    Json frame = Json::object();
    frame["style"] = std::string(core::toText(extras.frame->style));
    if (!extras.frame->color.empty()) frame["color"] = extras.frame->color;
    if (!extras.frame->textColor.empty()) frame["textColor"] = extras.frame->textColor;
    frame["text"] = extras.frame->text.empty() ? std::string(core::kDefaultFrameText) : extras.frame->text;
    record["frame"] = std::move(frame);
  }
}

core::Result<core::DesignExtras> readDesignExtras(const Json& record) {
  core::DesignExtras extras;
  if (!record.is_object()) return extras;
  if (const Json* value = present(record, "markerColor")) {
    auto colour = colourOf(value, "markerColor", "Markerfarbe");
    if (!colour) return colour.error();
    extras.markerColor = std::move(*colour);
  }
  if (const Json* value = present(record, "errorCorrection")) {
    auto text = textOf(value, "errorCorrection");
    if (!text) return text.error();
    auto level = core::parseErrorCorrection(*text);
    if (!level) return level.error();
    extras.errorCorrection = *level;
  }
  if (const Json* value = present(record, "margin")) {
    if (!value->is_number()) return core::Error{"Ungültiger Rand: erwartet wird eine Zahl von 2 bis 10 Modulen."};
    auto margin = core::checkMargin(value->get<double>());
    if (!margin) return margin.error();
    extras.margin = *margin;
  }
  if (const Json* value = present(record, "frame")) {
    if (!value->is_object()) return core::Error{"Ungültiger Rahmen: erwartet wird {style, color, textColor, text}."};
    core::Frame frame;
    const Json* style = present(*value, "style");
    auto styleText = style == nullptr ? core::Result<std::string>(std::string()) : textOf(style, "frame.style");
    if (!styleText) return styleText.error();
    auto parsed = core::parseFrameStyle(*styleText);
    if (!parsed) return parsed.error();
    frame.style = *parsed;
    if (const Json* colour = present(*value, "color")) {
      auto checked = colourOf(colour, "frame.color", "Rahmenfarbe");
      if (!checked) return checked.error();
      frame.color = std::move(*checked);
    }
    if (const Json* colour = present(*value, "textColor")) {
      auto checked = colourOf(colour, "frame.textColor", "Textfarbe des Rahmens");
      if (!checked) return checked.error();
      frame.textColor = std::move(*checked);
    }
    std::string text;
    if (const Json* given = present(*value, "text")) {
      auto checked = textOf(given, "frame.text");
      if (!checked) return checked.error();
      text = std::move(*checked);
    }
    auto checkedText = core::checkFrameText(text);
    if (!checkedText) return checkedText.error();
    frame.text = std::move(*checkedText);
    extras.frame = std::move(frame);
  }
  return extras;
}

}  // namespace lumora::presets
