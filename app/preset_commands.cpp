// Commands of the design templates and of the state file.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "app/args.h"
#include "app/command_service.h"
#include "app/session.h"
#include "core/number_format.h"
#include "presets/exchange_file.h"
#include "presets/preset.h"
#include "presets/preset_library.h"

namespace lumora::app {
namespace {

using presets::Preset;
using presets::PresetLibrary;

// `nowMs`: a whole number of milliseconds from 1970 to the year 9999, or the
// session's clock when absent.
core::Result<std::int64_t> momentArg(Session& session, const Json& args) {
  const Json* value = field(args, "nowMs");
  if (value == nullptr || value->is_null()) return session.clock()();
  if (!value->is_number()) return invalidArgument("nowMs");
  const double number = value->get<double>();
  if (!(number >= 0 && number <= static_cast<double>(presets::kLatestMs)) || number != std::floor(number)) {
    return invalidArgument("nowMs");
  }
  return static_cast<std::int64_t>(number);
}

core::Result<std::string> idArg(const Json& args) {
  auto id = textArg(args, "id");
  if (!id) return id.error();
  if (id->empty()) return invalidArgument("id");
  return id;
}

Json records(const std::vector<Preset>& presets) {
  Json list = Json::array();
  for (const Preset& preset : presets) list.push_back(presets::presetToJson(preset));
  return list;
}

Json libraryState(const PresetLibrary& library) {
  Json state = Json::object();
  state["builtin"] = records(library.builtinPresets());
  state["custom"] = records(library.customPresets());
  state["visible"] = library.storedVisiblePresetIds();
  state["active"] = library.activePresetId();
  return state;
}

// The state after a change, or the change's message.
CommandResult stateAfter(const core::Status& status, const PresetLibrary& library) {
  if (!status) return status.error();
  return libraryState(library);
}

CommandResult normalizePresetCommand(Session& session, const Json& args) {
  auto preserveId = boolArg(args, "preserveId", true);
  if (!preserveId) return preserveId.error();
  auto now = momentArg(session, args);
  if (!now) return now.error();
  presets::NormalizeOptions options;
  options.preserveId = *preserveId;
  options.clock = [moment = *now] { return moment; };
  auto preset = presets::normalizePreset(field(args, "raw"), options);
  if (!preset) return preset.error();
  return presets::presetToJson(*preset);
}

CommandResult makePresetIdCommand(Session& session, const Json& args) {
  auto name = textArg(args, "name");
  if (!name) return name.error();
  auto now = momentArg(session, args);
  if (!now) return now.error();
  return Json(presets::makePresetId(*name, *now));
}

CommandResult exportPresetsCommand(Session& session, const Json& args) {
  auto all = boolArg(args, "all", false);
  if (!all) return all.error();
  auto now = momentArg(session, args);
  if (!now) return now.error();
  PresetLibrary& library = session.presets();
  if (*all) {
    auto file = presets::exportAllCustomPresets(library, *now);
    if (!file) return file.error();
    return Json(file->text);
  }
  const Json* ids = field(args, "ids");
  if (ids == nullptr || !ids->is_array() ||
      !std::all_of(ids->begin(), ids->end(), [](const Json& id) { return id.is_string(); })) {
    return invalidArgument("ids");
  }
  auto file = presets::exportPresets(library, ids->get<std::vector<std::string>>(), *now);
  if (!file) return file.error();
  return Json(file->text);
}

CommandResult presetsStateCommand(Session& session, const Json&) { return libraryState(session.presets()); }

CommandResult setVisibilityCommand(Session& session, const Json& args) {
  auto id = idArg(args);
  if (!id) return id.error();
  auto visible = boolArg(args, "visible", true);
  if (!visible) return visible.error();
  PresetLibrary& library = session.presets();
  return stateAfter(library.setPresetVisibility(*id, *visible), library);
}

CommandResult showAllCommand(Session& session, const Json&) {
  PresetLibrary& library = session.presets();
  return stateAfter(library.showAllPresets(), library);
}

CommandResult deletePresetCommand(Session& session, const Json& args) {
  auto id = idArg(args);
  if (!id) return id.error();
  PresetLibrary& library = session.presets();
  return stateAfter(library.deletePreset(*id), library);
}

CommandResult selectPresetCommand(Session& session, const Json& args) {
  auto id = idArg(args);
  if (!id) return id.error();
  PresetLibrary& library = session.presets();
  if (library.find(*id) == nullptr) return core::Error{presets::presetNotFoundMessage(*id)};
  library.selectPreset(*id);
  return libraryState(library);
}

// {contents, overwrite}: templates whose id exists are replaced when
// `overwrite` is true and skipped otherwise.
CommandResult importPresetsCommand(Session& session, const Json& args) {
  auto contents = textArg(args, "contents");
  if (!contents) return contents.error();
  auto overwrite = boolArg(args, "overwrite", false);
  if (!overwrite) return overwrite.error();
  auto report = presets::importPresetsFile(
      session.presets(), *contents, [answer = *overwrite](const Preset&) -> core::Result<bool> { return answer; });
  if (!report) return report.error();
  Json result = Json::object();
  result["added"] = report->added;
  result["updated"] = report->updated;
  result["message"] = report->message();
  return result;
}

CommandResult loadQrStateCommand(Session& session, const Json&) {
  auto text = session.stateStore().load();
  if (!text) return text.error();
  return text->has_value() ? Json(**text) : Json(nullptr);
}

// A number as a JSON reader describes it: the shortest digits, in plain
// notation, with ".0" when there is no fraction.
std::string floatText(double value) {
  const std::string shortest = core::formatNumber(value);
  std::string out;
  if (const size_t e = shortest.find('e'); e == std::string::npos) {
    out = shortest;
  } else {
    if (value < 0) out.push_back('-');
    std::string digits;
    for (size_t i = 0; i < e; ++i) {
      if (std::isdigit(static_cast<unsigned char>(shortest[i]))) digits.push_back(shortest[i]);
    }
    const int point = std::stoi(shortest.substr(e + 1)) + 1;  // digits before the point
    if (point <= 0) {
      out.append("0.").append(static_cast<size_t>(-point), '0').append(digits);
    } else {
      out.append(digits).append(static_cast<size_t>(point) - digits.size(), '0');
    }
  }
  if (out.find('.') == std::string::npos) out.append(".0");
  return out;
}

// What a JSON reader says when it expected a text and found `value`.
std::string expectedTextReason(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer: return "invalid type: integer `" + std::to_string(value.get<int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "invalid type: integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case Json::value_t::number_float: return "invalid type: floating point `" + floatText(value.get<double>()) + "`";
    case Json::value_t::boolean:
      return std::string("invalid type: boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::null: return "invalid type: null";
    case Json::value_t::array: return "invalid type: sequence";
    default: return "invalid type: map";
  }
}

CommandResult saveQrStateCommand(Session& session, const Json& args) {
  const std::string prefix = "invalid args `contents` for command `save_qr_state`: ";
  const Json* contents = field(args, "contents");
  if (contents == nullptr) return core::Error{prefix + "command save_qr_state missing required key contents"};
  if (!contents->is_string()) return core::Error{prefix + expectedTextReason(*contents) + ", expected a string"};
  // The library reads the file as it was before it is replaced, so a broken
  // earlier file is kept aside rather than lost; then the document is stored
  // under the state file's lock and the templates follow it.
  if (auto saved = session.presets().storeDocument(contents->get_ref<const std::string&>()); !saved) {
    return saved.error();
  }
  return Json(nullptr);
}

}  // namespace

void addPresetCommands(CommandTable& table) {
  table.add("normalize_preset", normalizePresetCommand);
  table.add("make_preset_id", makePresetIdCommand);
  table.add("export_presets", exportPresetsCommand);
  table.add("presets_state", presetsStateCommand);
  table.add("set_preset_visibility", setVisibilityCommand);
  table.add("show_all_presets", showAllCommand);
  table.add("delete_preset", deletePresetCommand);
  table.add("select_preset", selectPresetCommand);
  table.add("import_presets", importPresetsCommand);
  table.add("load_qr_state", loadQrStateCommand);
  table.add("save_qr_state", saveQrStateCommand);
}

}  // namespace lumora::app
