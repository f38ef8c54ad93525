#include "batch/batch_run.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "batch/zip_writer.h"
#include "core/qr_engine.h"
#include "core/readback.h"

namespace lumora::batch {
namespace {

// What one row becomes before it goes into the archive.
struct RowImages {
  std::string png;
  std::string svg;
  bool readsBack = true;
};

// Draws rows with its own engine of 900 pixels; one per job.
class RowDrawer {
 public:
  explicit RowDrawer(const BatchSettings& settings) : settings_(settings), engine_(core::kBatchSize) {}

  core::Result<RowImages> draw(const BatchRow& row) {
    auto payload = rowPayload(row, settings_.tracking);
    if (!payload) return payload.error();
    if (auto status = engine_.render(*payload, settings_.design, core::errorCorrectionLevel(row.type)); !status) {
      return status.error();
    }
    RowImages images;
    if (settings_.format != ExportFormat::Svg) {
      auto png = engine_.blob("png");
      if (!png) return png.error();
      images.png = std::move(png->bytes);
    }
    if (settings_.format != ExportFormat::Png) images.svg = engine_.svg();
    if (settings_.verify) {
      // The PNG that goes into the archive is the one read back; an SVG-only
      // run checks the drawing rasterised.
      const core::ValidationResult verdict =
          images.png.empty() ? engine_.validate(*payload) : core::checkImage(images.png, *payload);
      images.readsBack = verdict.ok.value_or(false);
    }
    return images;
  }

 private:
  const BatchSettings& settings_;
  core::QrEngine engine_;
};

// Rows are drawn by the jobs in any order and handed to the archive in row
// order. A job stays at most `window` rows ahead of the archive, so memory
// holds only a few rows' images however long the run.
class RowPipeline {
 public:
  RowPipeline(const std::vector<const BatchRow*>& rows, const BatchSettings& settings, unsigned jobs)
      : rows_(rows), window_(std::max<size_t>(2, 2 * size_t{jobs})) {
    for (unsigned j = 0; j < jobs; ++j) {
      workers_.emplace_back([this, &settings] {
        RowDrawer drawer(settings);
        work(drawer);
      });
    }
  }

  ~RowPipeline() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  RowPipeline(const RowPipeline&) = delete;
  RowPipeline& operator=(const RowPipeline&) = delete;

  // The images of the next row in order, once they are drawn.
  core::Result<RowImages> next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return drawn_.contains(nextToDeliver_); });
    auto node = drawn_.extract(nextToDeliver_);
    ++nextToDeliver_;
    lock.unlock();
    changed_.notify_all();
    return std::move(node.mapped());
  }

 private:
  void work(RowDrawer& drawer) {
    for (;;) {
      size_t index;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(
            lock, [&] { return stopped_ || nextToDraw_ >= rows_.size() || nextToDraw_ < nextToDeliver_ + window_; });
        if (stopped_ || nextToDraw_ >= rows_.size()) return;
        index = nextToDraw_++;
      }
      core::Result<RowImages> images = core::Error{};
      try {
        images = drawer.draw(*rows_[index]);
      } catch (const std::exception& e) {  // out of memory and the like: the run fails at this row
        images = core::Error{e.what()};
      }
      {
        std::lock_guard lock(mutex_);
        drawn_.emplace(index, std::move(images));
      }
      changed_.notify_all();
    }
  }

  const std::vector<const BatchRow*>& rows_;
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t nextToDraw_ = 0;
  size_t nextToDeliver_ = 0;
  bool stopped_ = false;
  std::map<size_t, core::Result<RowImages>> drawn_;
  std::vector<std::thread> workers_;
};

// Whether the rows made so far show that the whole run will not fit a ZIP
// archive: after 50 rows, the average so far projects more than 10 % beyond
// the limit. Rows of one sheet are much alike, so the run stops early instead
// of failing near its end; a run close to the limit goes on and fails only if
// it really passes it.
bool clearlyTooLarge(uint64_t bytes, size_t done, size_t total) {
  if (done < 50 || done == total) return false;
  const double projected = static_cast<double>(bytes) / static_cast<double>(done) * static_cast<double>(total);
  return projected > 1.1 * static_cast<double>(kMaxZipBytes);
}

std::string unreadableRowsMessage(const std::vector<int>& rowNumbers) {
  std::string list;
  for (int number : rowNumbers) {
    if (!list.empty()) list += ", ";
    list += std::to_string(number);
  }
  return (rowNumbers.size() == 1 ? "Der Code aus Zeile " + list + " lässt"
                                 : "Die Codes aus den Zeilen " + list + " lassen") +
         " sich beim Prüfen nicht lesen. Bitte Farben mit mehr Kontrast oder ein kleineres Logo wählen.";
}

}  // namespace

core::Result<ExportFormat> exportFormatFromText(std::string_view text) {
  if (text.empty() || text == "both") return ExportFormat::Both;
  if (text == "png") return ExportFormat::Png;
  if (text == "svg") return ExportFormat::Svg;
  return core::Error{"Unbekanntes Exportformat „" + std::string(text) + "“. Möglich sind both, png und svg."};
}

std::string_view toText(ExportFormat format) {
  switch (format) {
    case ExportFormat::Png: return "png";
    case ExportFormat::Svg: return "svg";
    case ExportFormat::Both: break;
  }
  return "both";
}

std::string_view formatLabel(ExportFormat format) {
  switch (format) {
    case ExportFormat::Png: return "PNG";
    case ExportFormat::Svg: return "SVG";
    case ExportFormat::Both: break;
  }
  return "PNG + SVG";
}

core::PayloadValues batchTrackingValues(const BatchRow& row, const BatchTracking& tracking) {
  core::PayloadValues values;
  values.texts["url"] = row.url;
  values.texts["trackingMode"] = tracking.mode;
  values.texts["tracking_source"] = tracking.source;
  values.texts["tracking_medium"] = tracking.medium;
  values.texts["tracking_campaign"] = tracking.campaign;
  values.texts["tracking_content"] = contentTemplate(tracking.content, row);
  values.texts["tracking_term"] = "";
  return values;
}

core::Result<std::string> rowPayload(const BatchRow& row, const BatchTracking& tracking) {
  if (row.type == core::ContentType::Url) {
    return core::encodePayload(core::ContentType::Url, batchTrackingValues(row, tracking));
  }
  core::PayloadCheck checked = core::checkPayload(row.type, row.values);
  if (checked.problem) return core::Error{"Zeile " + std::to_string(row.rowNumber) + ": " + checked.problem->message};
  return std::move(checked.text);
}

size_t archiveEntryCount(size_t validRows, ExportFormat format) {
  if (format != ExportFormat::Both) return validRows;
  return validRows == 0 ? 0 : 2 * validRows + 2;
}

std::string progressMessage(size_t done, size_t total) {
  return std::to_string(done) + " von " + std::to_string(total) + " erstellt …";
}

std::string finishedMessage(size_t made, ExportFormat format) {
  return "✓ " + std::to_string(made) + " QR-Codes als " + std::string(formatLabel(format)) +
         " erstellt. ZIP ist bereit.";
}

core::Result<BatchOutcome> runBatch(const std::vector<BatchRow>& rows, const BatchSettings& settings,
                                    const std::string& outPath, const BatchProgress& progress,
                                    const BatchClock& clock) {
  std::vector<const BatchRow*> valid;
  for (const BatchRow& row : rows) {
    if (row.valid) valid.push_back(&row);
  }
  if (valid.empty()) return core::Error{std::string(hasTypedRows(rows) ? kNoValidContentMessage : kNoValidRowsMessage)};
  if (archiveEntryCount(valid.size(), settings.format) > kMaxZipEntries) {
    return core::Error{std::string(kTooManyZipEntriesMessage)};
  }
  const std::string scheme = batchScheme(settings.scheme, settings.naming);
  const auto now = [&] { return clock ? clock() : std::time(nullptr); };

  auto zip = ZipWriter::create(outPath);
  if (!zip) return zip.error();
  const auto goOn = [&](size_t done) { return !progress || progress(done, valid.size()); };
  if (!goOn(0)) return core::Error{std::string(kCancelledMessage)};
  const unsigned jobs = settings.jobs > 0 ? settings.jobs : std::max(1u, std::thread::hardware_concurrency());
  RowPipeline pipeline(valid, settings, static_cast<unsigned>(std::min<size_t>(jobs, valid.size())));
  RepeatedNames names;
  std::vector<int> unreadable;
  bool pngFolderAdded = false, svgFolderAdded = false;
  // One file of a row, after its folder's entry when the folder is new.
  const auto put = [&](std::string_view folder, bool& folderAdded, const std::string& file,
                       const std::string& data) -> core::Status {
    if (!folder.empty() && !folderAdded) {
      if (auto status = zip->addFolder(folder, now()); !status) return status;
      folderAdded = true;
    }
    return zip->addFile(std::string(folder) + file, data, now());
  };
  const bool both = settings.format == ExportFormat::Both;
  for (size_t i = 0; i < valid.size(); ++i) {
    core::Result<RowImages> images = pipeline.next();
    if (!images) return images.error();
    const BatchRow& row = *valid[i];
    const std::string name = names.next(buildFilenameBase({row.company, row.station, row.branch, row.ort}, scheme,
                                                          settings.naming, std::to_string(i + 1)));
    if (settings.format != ExportFormat::Svg) {
      if (auto status = put(both ? "PNG/" : "", pngFolderAdded, name + ".png", images->png); !status) {
        return status.error();
      }
    }
    if (settings.format != ExportFormat::Png) {
      if (auto status = put(both ? "SVG/" : "", svgFolderAdded, name + ".svg", images->svg); !status) {
        return status.error();
      }
    }
    if (!images->readsBack) unreadable.push_back(row.rowNumber);
    if (!goOn(i + 1)) return core::Error{std::string(kCancelledMessage)};
    if (clearlyTooLarge(zip->size(), i + 1, valid.size())) return core::Error{std::string(kZipTooLargeMessage)};
  }
  if (!unreadable.empty()) return core::Error{unreadableRowsMessage(unreadable)};
  if (auto status = zip->finish(); !status) return status.error();
  return BatchOutcome{valid.size(), zip->entryCount()};
}

}  // namespace lumora::batch
