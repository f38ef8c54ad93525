// Template exchange files: own templates written as pretty JSON to move them
// between machines or keep a backup, and read back by the import.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "presets/preset.h"
#include "presets/preset_library.h"

namespace lumora::presets {

inline constexpr size_t kMaxImportBytes = 3'000'000;
inline constexpr std::string_view kImportTooLargeMessage = "Die JSON-Datei ist zu groß.";
inline constexpr std::string_view kNoCustomPresetsMessage = "Es gibt noch keine eigenen Vorlagen.";
inline constexpr std::string_view kBuiltinNotExportedMessage = "Fest eingebaute Vorlagen werden nicht exportiert.";
inline constexpr std::string_view kAllPresetsFileName = "Lumora-QR-Eigene-Vorlagen.json";

// "Import fehlgeschlagen: {message}"
std::string importFailedMessage(std::string_view message);
// "Vorlage „{name}“ existiert bereits. Überschreiben?"
std::string overwriteQuestion(std::string_view name);

struct ExchangeFile {
  std::string fileName;  // suggested name, ".json" included
  std::string text;      // UTF-8, two-space indentation, no final line break
};

// The file for these templates, exported at `nowMs`: schema, schemaVersion,
// exportedAt (UTC with milliseconds) and the thirteen fields of each template.
std::string exchangeFileText(const std::vector<const Preset*>& presets, std::int64_t nowMs);

// The cleaned template name with ".json"; "QR-Vorlage.json" when nothing is left.
std::string exportFileName(const Preset& preset);

// One file with the own templates of these ids, in the order given; named
// after the template when there is one, else kAllPresetsFileName. Built-in
// templates are never exported.
core::Result<ExchangeFile> exportPresets(const PresetLibrary& library, const std::vector<std::string>& ids,
                                         std::int64_t nowMs);
// Every own template, visible or hidden, in list order, as kAllPresetsFileName.
core::Result<ExchangeFile> exportAllCustomPresets(const PresetLibrary& library, std::int64_t nowMs);

// Asked for each template of the file whose id an own template already has
// (one taken over earlier from the same file included): true replaces it,
// false skips the template, an error ends the import with nothing taken over.
using OverwriteQuestion = std::function<core::Result<bool>(const Preset& incoming)>;

struct ImportReport {
  int added = 0;
  int updated = 0;
  // "{added} Vorlage(n) importiert." or "{added} Vorlage(n) importiert, {updated} aktualisiert."
  std::string message() const;
};

// Imports a file of at most kMaxImportBytes: a JSON array of templates, a
// record whose `presets` is an array, a record with a `preset`, or one
// template record. Every element is normalised before any question is asked;
// if one fails, nothing is taken over ("Import fehlgeschlagen: …"). Ids the
// import has to make are unique; taken-over ids lead to the question. The
// result is stored in one write, and every imported template is visible.
core::Result<ImportReport> importPresetsFile(PresetLibrary& library, std::string_view bytes,
                                             const OverwriteQuestion& ask);

}  // namespace lumora::presets
