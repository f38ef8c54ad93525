#include "app/print_args.h"

#include <cmath>

#include "app/args.h"

namespace lumora::app {
namespace {

core::Result<std::optional<core::Cmyk>> cmykValue(const Json* value) {
  if (value == nullptr || value->is_null()) return std::optional<core::Cmyk>();
  if (!value->is_array() || value->size() != 4) return core::Error{std::string(core::kBadCmyk)};
  double parts[4];
  for (size_t i = 0; i < 4; ++i) {
    const Json& part = (*value)[i];
    if (!part.is_number() || !(part.get<double>() >= 0 && part.get<double>() <= 100)) {
      return core::Error{std::string(core::kBadCmyk)};
    }
    parts[i] = part.get<double>();
  }
  return std::optional<core::Cmyk>(core::Cmyk{parts[0], parts[1], parts[2], parts[3]});
}

}  // namespace

core::Result<std::optional<double>> sizeMmArg(const Json& args) {
  const Json* value = field(args, "sizeMm");
  if (value == nullptr || value->is_null()) return std::optional<double>();
  if (!value->is_number()) return invalidArgument("sizeMm");
  if (!core::printWidthInRange(value->get<double>())) return core::Error{std::string(core::kPrintWidthOutOfRange)};
  return std::optional<double>(value->get<double>());
}

core::Result<core::PdfOptions> pdfOptionsArg(const Json& args, std::string_view defaultTitle) {
  core::PdfOptions options;
  auto size = sizeMmArg(args);
  if (!size) return size.error();
  options.widthMm = size->value_or(core::kDefaultPrintMm);
  auto title = textArg(args, "title", defaultTitle);
  if (!title) return title.error();
  options.title = *title;
  const Json* cmyk = field(args, "cmyk");
  if (cmyk != nullptr && !cmyk->is_null()) {
    if (!cmyk->is_object()) return invalidArgument("cmyk");
    auto foreground = cmykValue(field(*cmyk, "foreground"));
    if (!foreground) return foreground.error();
    auto background = cmykValue(field(*cmyk, "background"));
    if (!background) return background.error();
    options.foreground = *foreground;
    options.background = *background;
  }
  return options;
}

Json forecastJson(const core::ScanForecast& forecast) {
  Json result = Json::object();
  result["contrastRatio"] = std::round(forecast.contrastRatio * 100) / 100;
  result["inverted"] = forecast.inverted;
  result["warnings"] = forecast.warnings;
  result["reserveModulePx"] = forecast.reserveModulePx ? Json(*forecast.reserveModulePx) : Json(nullptr);
  result["minWidthMm"] = forecast.minWidthMm ? Json(*forecast.minWidthMm) : Json(nullptr);
  result["distanceCm"] = forecast.distanceCm;
  result["message"] = forecast.message;
  return result;
}

}  // namespace lumora::app
