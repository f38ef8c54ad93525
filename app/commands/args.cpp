#include "app/commands/args.h"

#include <cmath>

#include "core/text.h"
#include "presets/design_extras.h"

namespace lumora::app {

const Json* field(const Json& args, std::string_view key) { return findMember(args, key); }

core::Error invalidArgument(std::string_view key) {
  return core::Error{"Ungültiger Wert für „" + std::string(key) + "“."};
}

core::Result<std::string> textArg(const Json& args, std::string_view key, std::string_view fallback) {
  const Json* value = field(args, key);
  if (value == nullptr || value->is_null()) return std::string(fallback);
  if (!value->is_string()) return invalidArgument(key);
  return value->get<std::string>();
}

core::Result<double> numberArg(const Json& args, std::string_view key, double fallback) {
  const Json* value = field(args, key);
  if (value == nullptr || value->is_null()) return fallback;
  if (!value->is_number()) return invalidArgument(key);
  return value->get<double>();
}

core::Result<bool> boolArg(const Json& args, std::string_view key, bool fallback) {
  const Json* value = field(args, key);
  if (value == nullptr || value->is_null()) return fallback;
  if (!value->is_boolean()) return invalidArgument(key);
  return value->get<bool>();
}

std::string designText(const Json* value) { return jsonToText(value); }

core::Result<double> sizeArg(const Json& args, double fallback) {
  auto size = numberArg(args, "size", fallback);
  if (!size) return size.error();
  if (!std::isfinite(*size) || *size <= 0) return invalidArgument("size");
  return *size;
}

core::Result<core::ErrorCorrectionLevel> contentLevelArg(const Json& args) {
  auto type = textArg(args, "type", "url");
  if (!type) return type.error();
  const std::optional<core::ContentType> known = core::contentTypeFromKey(*type);
  if (!known) return invalidArgument("type");
  return core::errorCorrectionLevel(*known);
}

core::Result<core::QrEngine> drawnEngine(const Json& args) {
  auto data = textArg(args, "data");
  if (!data) return data.error();
  auto size = sizeArg(args, core::kPreviewSize);
  if (!size) return size.error();
  auto level = contentLevelArg(args);
  if (!level) return level.error();
  auto design = designFromJson(field(args, "design"));
  if (!design) return design.error();
  core::QrEngine engine(*size);
  if (auto status = engine.render(*data, *design, *level); !status) {
    return status.error();
  }
  return engine;
}

core::Result<core::Design> designFromJson(const Json* design) {
  core::Design result;
  if (design == nullptr || !design->is_object()) return result;
  result.foreground = designText(field(*design, "foreground"));
  result.background = designText(field(*design, "background"));
  result.dotStyle = core::dotStyleFromText(designText(field(*design, "dotStyle")));
  result.cornerStyle = core::cornerStyleFromText(designText(field(*design, "cornerStyle")));
  result.cornerDotStyle = core::cornerDotStyleFromText(designText(field(*design, "cornerDotStyle")));
  // Logos are held as data: URLs only; anything else would have the drawing
  // refer to a file or a web address, so it counts as no logo.
  result.logo = designText(field(*design, "logo"));
  if (!core::startsWithIgnoringAsciiCase(result.logo, "data:")) result.logo.clear();
  const Json* size = field(*design, "logoSize");
  result.logoSize = size == nullptr ? 0 : jsonToNumber(*size);
  auto extras = presets::readDesignExtras(*design);
  if (!extras) return extras.error();
  result.extras = std::move(*extras);
  return result;
}

}  // namespace lumora::app
