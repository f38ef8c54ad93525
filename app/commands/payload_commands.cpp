// Commands of the payload encoder: the text a code holds, and campaign parameters.
#include "app/commands/args.h"
#include "app/commands/command_service.h"
#include "core/payload_encoder.h"

namespace lumora::app {
namespace {

// The `values` record: texts by field key, `hidden` as a truth value; null or
// absent fields count as empty.
core::Result<core::PayloadValues> payloadValuesArg(const Json& args) {
  core::PayloadValues values;
  const Json* record = field(args, "values");
  if (record == nullptr || record->is_null()) return values;
  if (!record->is_object()) return invalidArgument("values");
  for (const auto& [key, value] : record->items()) {
    if (value.is_null()) continue;
    if (key == "hidden") {
      if (!value.is_boolean()) return invalidArgument("values.hidden");
      values.hidden = value.get<bool>();
    } else {
      if (!value.is_string()) return invalidArgument("values." + key);
      values.texts.emplace(key, value.get<std::string>());
    }
  }
  return values;
}

CommandResult encodePayloadCommand(Session&, const Json& args) {
  auto type = textArg(args, "type");
  if (!type) return type.error();
  auto values = payloadValuesArg(args);
  if (!values) return values.error();
  return Json(core::encodePayload(*type, *values));
}

CommandResult applyTrackingCommand(Session&, const Json& args) {
  auto url = textArg(args, "url");
  if (!url) return url.error();
  auto values = payloadValuesArg(args);
  if (!values) return values.error();
  return Json(core::applyTracking(*url, *values));
}

}  // namespace

void addPayloadCommands(CommandTable& table) {
  table.add("encode_payload", encodePayloadCommand);
  table.add("apply_tracking", applyTrackingCommand);
}

}  // namespace lumora::app
