// Commands of batch creation: reading and analysing spreadsheets, export
// naming, slugs and the tracking content, and the batch run.
#include "app/args.h"
#include "app/command_service.h"
#include "app/session.h"
#include "batch/batch_content.h"
#include "batch/file_naming.h"
#include "batch/row_analysis.h"
#include "batch/spreadsheet.h"
#include "core/file_name.h"

namespace lumora::app {
namespace {

Json batchRowJson(const batch::BatchRow& row) {
  Json json = Json::object();
  json["_row"] = row.rowNumber;
  json["url"] = row.url;
  json["company"] = row.company;
  json["station"] = row.station;
  json["branch"] = row.branch;
  json["ort"] = row.ort;
  json["valid"] = row.valid;
  return json;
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
  auto file = batch::readBatchFile(*path);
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

}  // namespace

void addBatchCommands(CommandTable& table) {
  table.add("read_sheet", readSheetCommand);
  table.add("analyze_sheet", analyzeSheetCommand);
  table.add("clean_file_part", cleanFilePartCommand);
  table.add("slug_value", slugValueCommand);
  table.add("content_template", contentTemplateCommand);
}

}  // namespace lumora::app
