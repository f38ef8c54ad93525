// Commands of batch creation: reading and analysing spreadsheets, export
// naming, slugs and the tracking content, and the batch run.
#include "app/batch_commands.h"

#include <cmath>

#include "app/args.h"
#include "app/command_service.h"
#include "app/session.h"
#include "batch/batch_content.h"
#include "batch/file_naming.h"
#include "batch/row_analysis.h"
#include "batch/spreadsheet.h"
#include "core/content_types.h"
#include "core/file_name.h"
#include "presets/preset_library.h"

namespace lumora::app {

batch::NamingTemplate namingTemplateOf(const presets::Preset& preset) {
  return {preset.defaultCompany, preset.filenamePrefix, preset.filenameScheme};
}

namespace {

// A row as JSON; typed rows add their type, the fields of a type other than
// `url` (in the type's field order) and their problem.
Json batchRowJson(const batch::BatchRow& row) {
  Json json = Json::object();
  json["_row"] = row.rowNumber;
  json["url"] = row.url;
  json["company"] = row.company;
  json["station"] = row.station;
  json["branch"] = row.branch;
  json["ort"] = row.ort;
  json["valid"] = row.valid;
  if (row.typed) {
    json["type"] = std::string(core::contentTypeKey(row.type));
    if (row.type != core::ContentType::Url) {
      Json values = Json::object();
      for (std::string_view key : core::fieldKeys(row.type)) {
        if (key == "hidden") {
          values["hidden"] = row.values.hidden;
        } else if (const std::string_view value = row.values.text(key); !value.empty()) {
          values[std::string(key)] = std::string(value);
        }
      }
      json["values"] = std::move(values);
    }
    json["problem"] = row.problem;
  }
  return json;
}

// The content type for every row of a sheet (`type`), or none: then a type
// column decides per row.
core::Result<std::optional<core::ContentType>> rowTypeArg(const Json& args) {
  auto text = textArg(args, "type");
  if (!text) return text.error();
  if (text->empty()) return std::optional<core::ContentType>();
  const auto type = core::contentTypeFromKey(*text);
  if (!type) return invalidArgument("type");
  return std::optional<core::ContentType>(*type);
}

// A record's field as text: texts as they are, numbers in their shortest
// form, anything falsy as the empty text.
std::string recordText(const Json* record, std::string_view key) {
  return record != nullptr && record->is_object() ? designText(field(*record, key)) : std::string();
}

core::Result<Json> objectArg(const Json& args, std::string_view key) {
  const Json* value = field(args, key);
  if (value == nullptr || value->is_null()) return Json::object();
  if (!value->is_object()) return invalidArgument(key);
  return *value;
}

// The template a command names: an id (the configured default when absent;
// an unknown id is an error) or a record of template fields.
struct BatchTemplate {
  batch::NamingTemplate naming;
  core::Design design;
};

core::Result<BatchTemplate> templateArg(Session& session, const Json& args) {
  const Json* value = field(args, "preset");
  if (value != nullptr && value->is_object()) {
    return BatchTemplate{
        {recordText(value, "defaultCompany"), recordText(value, "filenamePrefix"), recordText(value, "filenameScheme")},
        designFromJson(value)};
  }
  if (value != nullptr && !value->is_null() && !value->is_string()) return invalidArgument("preset");
  const presets::PresetLibrary& library = session.presets();
  const std::string id =
      value != nullptr && value->is_string() ? value->get<std::string>() : library.config().defaultPreset;
  const presets::Preset* preset = library.find(id);
  if (preset == nullptr) return core::Error{presets::presetNotFoundMessage(id)};
  return BatchTemplate{namingTemplateOf(*preset), presets::presetDesign(*preset)};
}

CommandResult readSheetCommand(Session&, const Json& args) {
  auto path = textArg(args, "path");
  if (!path) return path.error();
  auto records = batch::readSpreadsheetFile(*path);
  if (!records) return records.error();
  Json rows = Json::array();
  for (const batch::SpreadsheetRow& record : *records) {
    Json row = Json::object();
    for (size_t i = 0; i < record.size(); ++i) row[record.name(i)] = record.value(i);
    rows.push_back(std::move(row));
  }
  Json result = Json::object();
  result["rows"] = std::move(rows);
  return result;
}

CommandResult analyzeSheetCommand(Session&, const Json& args) {
  auto path = textArg(args, "path");
  if (!path) return path.error();
  auto type = rowTypeArg(args);
  if (!type) return type.error();
  auto file = batch::readBatchFile(*path, *type);
  if (!file) return file.error();
  Json rows = Json::array();
  for (const batch::BatchRow& row : file->rows) rows.push_back(batchRowJson(row));
  Json result = Json::object();
  result["batchRows"] = std::move(rows);
  result["message"] = file->message;
  return result;
}

CommandResult cleanFilePartCommand(Session&, const Json& args) {
  auto text = textArg(args, "text");
  if (!text) return text.error();
  return Json(core::cleanFilePart(*text));
}

CommandResult buildFilenameBaseCommand(Session& session, const Json& args) {
  auto values = objectArg(args, "values");
  if (!values) return values.error();
  auto scheme = textArg(args, "scheme");
  if (!scheme) return scheme.error();
  auto fallback = textArg(args, "fallback", "QR");
  if (!fallback) return fallback.error();
  auto chosen = templateArg(session, args);
  if (!chosen) return chosen.error();
  const batch::MetadataValues metadata{recordText(&*values, "company"), recordText(&*values, "station"),
                                       recordText(&*values, "branch"), recordText(&*values, "city")};
  return Json(batch::buildFilenameBase(metadata, *scheme, chosen->naming, *fallback));
}

CommandResult slugValueCommand(Session&, const Json& args) {
  auto text = textArg(args, "text");
  if (!text) return text.error();
  return Json(batch::slugValue(*text));
}

CommandResult contentTemplateCommand(Session&, const Json& args) {
  auto pattern = textArg(args, "template");
  if (!pattern) return pattern.error();
  auto record = objectArg(args, "row");
  if (!record) return record.error();
  batch::BatchRow row;
  row.company = recordText(&*record, "company");
  row.station = recordText(&*record, "station");
  row.branch = recordText(&*record, "branch");
  row.ort = recordText(&*record, "ort");
  return Json(batch::contentTemplate(*pattern, row));
}

core::Result<batch::BatchSettings> batchSettingsArg(Session& session, const Json& args) {
  batch::BatchSettings settings;
  auto chosen = templateArg(session, args);
  if (!chosen) return chosen.error();
  settings.naming = chosen->naming;
  const Json* design = field(args, "design");
  settings.design = design != nullptr && design->is_object() ? designFromJson(design) : chosen->design;
  auto scheme = textArg(args, "scheme");
  if (!scheme) return scheme.error();
  if (!scheme->empty() && !batch::isFilenameScheme(*scheme)) return invalidArgument("scheme");
  settings.scheme = *scheme;
  auto formatText = textArg(args, "format", "both");
  if (!formatText) return formatText.error();
  auto format = batch::exportFormatFromText(*formatText);
  if (!format) return format.error();
  settings.format = *format;
  batch::BatchTracking& tracking = settings.tracking;
  for (auto [key, target] : {std::pair<std::string_view, std::string*>{"tracking", &tracking.mode},
                             {"source", &tracking.source},
                             {"medium", &tracking.medium},
                             {"campaign", &tracking.campaign},
                             {"content", &tracking.content}}) {
    auto text = textArg(args, key, *target);
    if (!text) return text.error();
    *target = std::move(*text);
  }
  auto jobs = numberArg(args, "jobs", 0);
  if (!jobs) return jobs.error();
  if (!(*jobs >= 0 && *jobs <= 256) || *jobs != std::floor(*jobs)) return invalidArgument("jobs");
  settings.jobs = static_cast<unsigned>(*jobs);
  auto verify = boolArg(args, "verify", false);
  if (!verify) return verify.error();
  settings.verify = *verify;
  return settings;
}

}  // namespace

CommandResult runBatchCommand(Session& session, const Json& args, const batch::BatchProgress& progress) {
  auto path = textArg(args, "path");
  if (!path) return path.error();
  auto out = textArg(args, "out");
  if (!out) return out.error();
  if (out->empty()) return core::Error{"Bitte angeben, wohin das ZIP-Archiv geschrieben wird („out“)."};
  auto settings = batchSettingsArg(session, args);
  if (!settings) return settings.error();
  auto type = rowTypeArg(args);
  if (!type) return type.error();
  auto file = batch::readBatchFile(*path, *type);
  if (!file) return file.error();
  auto outcome = batch::runBatch(file->rows, *settings, *out, progress);
  if (!outcome) return outcome.error();
  Json result = Json::object();
  result["made"] = outcome->made;
  result["entries"] = outcome->entries;
  result["message"] = batch::finishedMessage(outcome->made, settings->format);
  return result;
}

namespace {

CommandResult runBatchCommandWithoutProgress(Session& session, const Json& args) {
  return runBatchCommand(session, args, {});
}

}  // namespace

void addBatchCommands(CommandTable& table) {
  table.add("read_sheet", readSheetCommand);
  table.add("analyze_sheet", analyzeSheetCommand);
  table.add("clean_file_part", cleanFilePartCommand);
  table.add("build_filename_base", buildFilenameBaseCommand);
  table.add("slug_value", slugValueCommand);
  table.add("run_batch", runBatchCommandWithoutProgress);
  table.add("content_template", contentTemplateCommand);
}

}  // namespace lumora::app
