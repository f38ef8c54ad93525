// Commands of raster export, read-back check and logo intake.
#include "app/commands/args.h"
#include "app/commands/command_service.h"
#include "app/commands/logo_file.h"
#include "app/commands/session.h"
#include "core/base64.h"

namespace lumora::app {
namespace {

CommandResult renderPngCommand(Session&, const Json& args) {
  auto engine = drawnEngine(args);
  if (!engine) return engine.error();
  auto png = engine->blob("png");
  if (!png) return png.error();
  Json result = Json::object();
  result["png"] = core::encodeBase64(png->bytes);
  return result;
}

Json verdictJson(const core::ValidationResult& verdict) {
  Json result = Json::object();
  result["supported"] = verdict.supported;
  result["ok"] = verdict.ok ? Json(*verdict.ok) : Json(nullptr);
  if (verdict.raw) result["raw"] = *verdict.raw;
  result["message"] = verdict.message;
  return result;
}

CommandResult validateCommand(Session&, const Json& args) {
  auto data = textArg(args, "data");
  if (!data) return data.error();
  auto expected = textArg(args, "expected", *data);
  if (!expected) return expected.error();
  auto engine = drawnEngine(args);
  if (!engine) return engine.error();
  return verdictJson(engine->validate(*expected));
}

CommandResult readLogoCommand(Session&, const Json& args) {
  auto path = textArg(args, "path");
  if (!path) return path.error();
  if (path->empty()) return Json(nullptr);
  auto url = readLogoPath(*path);
  if (!url) return url.error();
  return Json(*url);
}

}  // namespace

void addImageCommands(CommandTable& table) {
  table.add("render_png", renderPngCommand);
  table.add("validate", validateCommand);
  table.add("read_logo", readLogoCommand);
}

}  // namespace lumora::app
