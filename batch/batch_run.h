// The batch run: every valid row becomes one code holding the row's link (with
// the batch's tracking parameters), drawn at 900 pixels and packed as PNG, SVG
// or both into one ZIP archive under names built from the row's metadata.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_content.h"
#include "batch/file_naming.h"
#include "batch/row_analysis.h"
#include "core/design.h"
#include "core/payload_encoder.h"
#include "core/result.h"

namespace lumora::batch {

inline constexpr std::string_view kNoValidRowsMessage = "Keine gültigen Ziel-Links vorhanden.";
inline constexpr std::string_view kNoValidContentMessage = "Keine Zeile mit gültigem Inhalt vorhanden.";
inline constexpr std::string_view kStartMessage = "Erzeuge QR-Codes lokal …";
inline constexpr std::string_view kCancelledMessage =
    "Die Erstellung wurde abgebrochen; es ist kein ZIP-Archiv entstanden.";

enum class ExportFormat { Both, Png, Svg };

// "both", "png" or "svg"; the empty text counts as "both". Fails for any other text.
core::Result<ExportFormat> exportFormatFromText(std::string_view text);
std::string_view toText(ExportFormat format);
// "PNG + SVG", "PNG" or "SVG".
std::string_view formatLabel(ExportFormat format);

// The tracking fields of a batch, as the batch tab starts.
struct BatchTracking {
  std::string mode = "none";  // none, utm or mtm
  std::string source;
  std::string medium = "qr";
  std::string campaign;
  std::string content = std::string(kDefaultContentTemplate);
};

// The payload fields of type `url` for one row: the tracking fields as typed,
// the content template filled with the row's slugs, no term, and the row's link.
core::PayloadValues batchTrackingValues(const BatchRow& row, const BatchTracking& tracking);

// The payload of a valid row: a web address with the tracking parameters, or
// the row's content type with its fields.
core::Result<std::string> rowPayload(const BatchRow& row, const BatchTracking& tracking);

struct BatchSettings {
  NamingTemplate naming;  // of the batch template
  std::string scheme;     // as chosen; empty takes the template's, then company-branch-city
  ExportFormat format = ExportFormat::Both;
  core::Design design;
  BatchTracking tracking;
  unsigned jobs = 0;    // rows drawn at once; 0 means one per processor
  bool verify = false;  // read every code back and fail naming the rows that do not read
};

struct BatchOutcome {
  size_t made = 0;     // rows made
  size_t entries = 0;  // archive entries, folders included
};

// The number of archive entries a run of `validRows` rows writes.
size_t archiveEntryCount(size_t validRows, ExportFormat format);

// Called with 0 when the run starts and after each row is in the archive,
// with the rows done and the total; answering false stops the run.
using BatchProgress = std::function<bool(size_t done, size_t total)>;
// The moment an entry is added (injected so tests can fix it).
using BatchClock = std::function<std::time_t()>;

// Runs the batch over the valid rows and writes the archive to `outPath`,
// entries in row order whatever the number of jobs; each row is drawn at the
// error-correction level of its content type. Fails with kNoValidRowsMessage
// (kNoValidContentMessage for typed rows), with the archive's entry limit before anything is
// drawn, with the first failing row's message, or with kCancelledMessage when
// `progress` stops it; a failed run leaves no file.
core::Result<BatchOutcome> runBatch(const std::vector<BatchRow>& rows, const BatchSettings& settings,
                                    const std::string& outPath, const BatchProgress& progress = {},
                                    const BatchClock& clock = {});

// "{done} von {total} erstellt …"
std::string progressMessage(size_t done, size_t total);
// "✓ {made} QR-Codes als {label} erstellt. ZIP ist bereit."
std::string finishedMessage(size_t made, ExportFormat format);

}  // namespace lumora::batch
