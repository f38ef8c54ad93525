#include "app/interface/batch_tab.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/commands/args.h"
#include "app/commands/batch_commands.h"
#include "app/commands/session.h"
#include "app/interface/interface_controller.h"
#include "app/interface/page_events.h"
#include "app/interface/stored_documents.h"
#include "batch/file_naming.h"
#include "batch/spreadsheet.h"
#include "core/base64.h"
#include "presets/preset.h"
#include "presets/preset_library.h"

namespace lumora::app {
namespace {

constexpr size_t kTableRows = 12;

Json cell(const std::string& text) { return Json{{"text", text.empty() ? "–" : text}}; }

}  // namespace

BatchTab::BatchTab(InterfaceController& controller) : controller_(controller) {}

BatchTab::~BatchTab() {
  if (job_ && job_->thread.joinable()) {
    job_->stop = true;
    job_->thread.join();
  }
  discardArchive();
}

void BatchTab::start(ViewPatch& view) { followTemplate(view, controller_.session().presets().activePresetId()); }

void BatchTab::followTemplate(ViewPatch& view, const std::string& id) {
  const presets::Preset& preset = controller_.session().presets().preset(id);
  presetId_ = preset.id;
  const std::string scheme = preset.filenameScheme.empty() ? "station-city" : preset.filenameScheme;
  scheme_ = batch::isOfferedScheme(scheme) ? scheme : "";
  view.setValue("batchFilenameScheme", scheme_);
}

bool BatchTab::handles(const std::string& control) const {
  return control.rfind("batch", 0) == 0 || control == "runBatch" || control == "downloadBatchZip" ||
         control == "sampleCsv";
}

void BatchTab::handle(ViewPatch& view, const std::string& control, const Json& event) {
  const std::string value = eventText(event, "value");
  if (control == "batchPreset") return followTemplate(view, value);
  if (control == "batchFilenameScheme") scheme_ = value;
  if (control == "batchExportFormat") format_ = value;
  if (control == "batchTrackingMode") tracking_.mode = value;
  if (control == "batchTrackingSource") tracking_.source = value;
  if (control == "batchTrackingMedium") tracking_.medium = value;
  if (control == "batchTrackingCampaign") tracking_.campaign = value;
  if (control == "batchTrackingContent") tracking_.content = value;
  if (control == "batchFile") return onFile(view, event);
  if (control == "runBatch") return run(view);
  if (control == "batchPoll") return poll(view);
  if (control == "downloadBatchZip") return download(view);
  if (control == "sampleCsv") return saveSample(view);
}

void BatchTab::discardArchive() {
  if (!archivePath_.empty()) std::remove(archivePath_.c_str());
  archivePath_.clear();
}

void BatchTab::hideResults(ViewPatch& view) {
  view.setHidden("batchActions", true);
  view.setHidden("batchSummary", true);
  view.setHidden("batchTableWrap", true);
}

void BatchTab::onFile(ViewPatch& view, const Json& event) {
  FileStep file = receiveFile(view, event, "batchFile", [](uint64_t size) -> core::Status {
    if (size > batch::kMaxSheetBytes) return core::Error{std::string(batch::kFileTooLargeMessage)};
    return core::Done{};
  });
  if (file.kind == FileStep::NoFile || file.kind == FileStep::Waiting) return;
  auto read = file.kind == FileStep::Arrived ? batch::readBatchBytes(file.name, file.bytes)
                                             : core::Result<batch::BatchFile>(core::Error{file.message});
  view.clearFile("batchFile");
  discardArchive();
  if (!read) {
    rows_.clear();
    hideResults(view);
    view.setText("batchMessage", "Fehler: " + read.message());
    return;
  }
  rows_ = std::move(read->rows);
  renderTable(view);
  view.setText("batchMessage", read->message);
}

void BatchTab::renderTable(ViewPatch& view) {
  const size_t valid = batch::validRowCount(rows_);
  view["chips"] = Json::array({std::to_string(rows_.size()) + " Datensätze", std::to_string(valid) + " vollständig",
                               std::to_string(rows_.size() - valid) + " mit Fehler"});
  Json table = Json::object();
  table["header"] = Json::array({"Firma/Projekt", "Kennung", "Standort/Bereich", "Ort", "Ziel-Link", "Status"});
  Json lines = Json::array();
  for (size_t i = 0; i < rows_.size() && i < kTableRows; ++i) {
    const batch::BatchRow& row = rows_[i];
    Json link = cell(row.url);
    link["title"] = row.url;
    lines.push_back(Json::array({cell(row.company), cell(row.station), cell(row.branch), cell(row.ort), link,
                                 cell(row.valid ? "✓" : "⚠ Ziel-Link fehlt")}));
  }
  table["rows"] = std::move(lines);
  if (rows_.size() > kTableRows) table["more"] = "… plus " + std::to_string(rows_.size() - kTableRows) + " weitere";
  view["table"] = std::move(table);
  view.setHidden("batchSummary", false);
  view.setHidden("batchTableWrap", false);
  view.setHidden("batchActions", false);
  view.setDisabled("downloadBatchZip", true);
}

void BatchTab::run(ViewPatch& view) {
  if (job_) return;  // a run is under way; its button is disabled
  if (batch::validRowCount(rows_) == 0) return view.setText("batchMessage", batch::kNoValidRowsMessage);
  presets::PresetLibrary& library = controller_.session().presets();
  const presets::Preset& preset = library.preset(presetId_);
  auto job = std::make_unique<Job>();
  job->rows = rows_;
  job->settings.naming = namingTemplateOf(preset);
  job->settings.scheme = scheme_;
  auto format = batch::exportFormatFromText(format_);
  job->settings.format = format ? *format : batch::ExportFormat::Both;
  // The batch template drawn as the single-code form shows it when it is the active one.
  job->settings.design =
      preset.id == library.activePresetId() ? controller_.designFor(preset) : presets::presetDesign(preset);
  job->settings.tracking = tracking_;
  job->path = (std::filesystem::temp_directory_path() / ("lumora-batch-" + randomId() + ".zip")).string();
  job->total = batch::validRowCount(rows_);
  Job* running = job.get();
  job->thread = std::thread([running] {
    running->outcome =
        batch::runBatch(running->rows, running->settings, running->path, [running](size_t done, size_t total) {
          running->done = done;
          running->total = total;
          return !running->stop.load();
        });
    running->finished = true;
  });
  job_ = std::move(job);
  view.setHidden("batchProgress", false);
  view.element("batchProgressBar")["width"] = "0%";
  view.setText("batchMessage", batch::kStartMessage);
  view.setDisabled("runBatch", true);
  view["poll"] = "batchPoll";
}

void BatchTab::poll(ViewPatch& view) {
  if (!job_) return;
  const size_t done = job_->done;
  const size_t total = job_->total;
  if (total > 0) {
    const long percent = std::lround(static_cast<double>(done) / static_cast<double>(total) * 100);
    view.element("batchProgressBar")["width"] = std::to_string(percent) + "%";
  }
  if (!job_->finished) {
    if (done > 0) view.setText("batchMessage", batch::progressMessage(done, total));
    view["poll"] = "batchPoll";
    return;
  }
  job_->thread.join();
  if (job_->outcome) {
    discardArchive();
    archivePath_ = job_->path;
    view.setText("batchMessage", batch::finishedMessage(job_->outcome->made, job_->settings.format));
    view.setDisabled("downloadBatchZip", false);
  } else {
    view.setText("batchMessage", "Fehler: " + job_->outcome.message());
  }
  view.setDisabled("runBatch", false);
  job_.reset();
}

void BatchTab::download(ViewPatch& view) {
  if (archivePath_.empty()) return;
  const presets::Preset& preset = controller_.session().presets().preset(presetId_);
  Artifact artifact;
  artifact.name = "QR-Codes_" + preset.filenamePrefix + ".zip";
  artifact.extension = "zip";
  artifact.mediaType = "application/zip";
  artifact.filePath = archivePath_;
  Artifact description = controller_.session().artifacts().put(std::move(artifact));
  view["save"] = Json{{"id", description.id}, {"name", description.name}, {"extension", description.extension}};
}

// The desktop window saves the sample spreadsheet through its dialog.
void BatchTab::saveSample(ViewPatch& view) {
  Artifact artifact;
  artifact.name = "Vorlage-Serienerstellung.csv";
  artifact.extension = "csv";
  artifact.mediaType = "text/csv";
  artifact.bytes = lookUpDocument("/Vorlage-Serienerstellung.csv").value_or("");
  Artifact description = controller_.session().artifacts().put(std::move(artifact));
  view["save"] = Json{{"id", description.id}, {"name", description.name}, {"extension", description.extension}};
}

}  // namespace lumora::app
