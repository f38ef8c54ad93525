// lumora-qr presets: list, show, hide, delete, import and export design templates.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include "cli/cli_support.h"
#include "cli/terminal_text.h"
#include "core/text.h"
#include "presets/exchange_file.h"
#include "presets/preset.h"

namespace lumora::cli {
namespace {

using presets::Preset;
using presets::PresetLibrary;

struct PresetsOptions {
  bool json = false;
  std::string id;
  bool yes = false;
  std::string file;
  bool overwrite = false;
  bool skip = false;
  bool all = false;
  std::string output;
};

void check(const core::Status& status) {
  if (!status) throw Failure(status.message());
}

const Preset& existingPreset(const PresetLibrary& library, const std::string& id) {
  const Preset* preset = library.find(id);
  if (preset == nullptr) throw Failure(presets::presetNotFoundMessage(id));
  return *preset;
}

bool interactive() { return ::isatty(STDIN_FILENO) != 0 && ::isatty(STDERR_FILENO) != 0; }

// Asks a yes/no question on the terminal; only "j", "ja", "y" or "yes" agree.
bool confirm(const std::string& question) {
  std::cerr << question << " [j/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  const std::string word = core::asciiLower(core::trim(answer));
  return word == "j" || word == "ja" || word == "y" || word == "yes";
}

void runList(const PresetsOptions& options) {
  const PresetLibrary& library = presetLibrary();
  if (options.json) {
    Json list = Json::array();
    for (const Preset* preset : library.allPresets()) {
      Json entry = Json::object();
      entry["id"] = preset->id;
      entry["name"] = preset->name;
      entry["subtitle"] = preset->subtitle;
      entry["builtin"] = preset->builtin;
      entry["visible"] = library.isVisible(preset->id);
      entry["active"] = preset->id == library.activePresetId();
      list.push_back(std::move(entry));
    }
    std::cout << jsonForTerminal(toPrettyJson(list)) << '\n';
    return;
  }
  size_t idWidth = 0;
  for (const Preset* preset : library.allPresets()) {
    idWidth = std::max(idWidth, core::utf16Length(forTerminal(preset->id, TerminalText::Field)));
  }
  for (const Preset* preset : library.allPresets()) {
    const std::string id = forTerminal(preset->id, TerminalText::Field);
    std::cout << (preset->id == library.activePresetId() ? "* " : "  ") << id
              << std::string(idWidth - core::utf16Length(id) + 2, ' ') << forTerminal(preset->name, TerminalText::Field)
              << " – " << forTerminal(preset->subtitle, TerminalText::Field) << "  ["
              << (preset->builtin ? "Fest" : "Eigene Vorlage") << ", "
              << (library.isVisible(preset->id) ? "Sichtbar" : "Ausgeblendet") << "]\n";
  }
}

void runInfo(const PresetsOptions& options) {
  std::cout << jsonForTerminal(toPrettyJson(presets::presetToJson(existingPreset(presetLibrary(), options.id))))
            << '\n';
}

void runVisibility(const PresetsOptions& options, bool visible) {
  PresetLibrary& library = presetLibrary();
  check(library.setPresetVisibility(options.id, visible));
  const Preset& preset = existingPreset(library, options.id);
  std::cout << "Vorlage „" << forTerminal(preset.name, TerminalText::Field) << "“ ist "
            << (visible ? "sichtbar." : "ausgeblendet.") << '\n';
}

void runShowAll() {
  check(presetLibrary().showAllPresets());
  std::cout << "Alle Vorlagen sind sichtbar.\n";
}

void runDelete(const PresetsOptions& options) {
  PresetLibrary& library = presetLibrary();
  const std::string name = forTerminal(existingPreset(library, options.id).name, TerminalText::Field);
  if (!options.yes) {
    if (!interactive()) throw Failure("Löschen ohne Rückfrage braucht --yes.");
    if (!confirm("Eigene Vorlage „" + name + "“ wirklich löschen?")) return;
  }
  check(library.deletePreset(options.id));
  std::cout << "Vorlage „" << name << "“ gelöscht.\n";
}

// At most `limit` + 1 bytes of the file, so an oversized file is refused
// without being read whole.
std::string readAtMost(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return readFile(path);  // fails with the system's reason
  std::string bytes(limit + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

void runImport(const PresetsOptions& options) {
  const std::string bytes = readAtMost(options.file, presets::kMaxImportBytes);
  auto ask = [&options](const Preset& incoming) -> core::Result<bool> {
    if (options.overwrite || options.skip) return options.overwrite;
    if (!interactive()) {
      return core::Error{"Vorlage „" + forTerminal(incoming.name, TerminalText::Field) +
                         "“ existiert bereits. Mit --overwrite überschreiben oder mit --skip überspringen."};
    }
    return confirm(presets::overwriteQuestion(forTerminal(incoming.name, TerminalText::Field)));
  };
  auto report = presets::importPresetsFile(presetLibrary(), bytes, ask);
  if (!report) throw Failure(report.message());
  std::cout << forTerminal(report->message()) << '\n';
}

void runExport(const PresetsOptions& options) {
  if (options.all == !options.id.empty()) throw UsageError("export braucht entweder eine Kennung oder --all.");
  const PresetLibrary& library = presetLibrary();
  auto file = options.all ? presets::exportAllCustomPresets(library, library.now())
                          : presets::exportPresets(library, {options.id}, library.now());
  if (!file) throw Failure(file.message());
  std::string path = options.output;
  if (path.empty()) {
    path = file->fileName;
    if (std::filesystem::exists(path)) {
      throw Failure("Die Datei „" + path + "“ gibt es schon; mit -o einen anderen Namen wählen.");
    }
  }
  writeOutput(path, file->text);
  if (path != "-") std::cout << "Exportiert nach „" << forTerminal(path, TerminalText::Field) << "“.\n";
}

}  // namespace

void addPresetsCommand(CLI::App& app) {
  auto options = std::make_shared<PresetsOptions>();
  CLI::App* presets = app.add_subcommand("presets", "Vorlagen anzeigen, ein- und ausblenden, importieren, exportieren");
  presets->require_subcommand(1);

  CLI::App* list = presets->add_subcommand("list", "Alle Vorlagen in ihrer Reihenfolge (* = aktiv)");
  list->add_flag("--json", options->json, "Als JSON: id, name, subtitle, builtin, visible, active");
  list->callback([options] { runList(*options); });

  CLI::App* info = presets->add_subcommand("info", "Eine Vorlage als JSON");
  info->add_option("ID", options->id, "Kennung der Vorlage")->required();
  info->callback([options] { runInfo(*options); });

  CLI::App* show = presets->add_subcommand("show", "Eine Vorlage einblenden");
  show->add_option("ID", options->id, "Kennung der Vorlage")->required();
  show->callback([options] { runVisibility(*options, true); });

  CLI::App* hide = presets->add_subcommand("hide", "Eine Vorlage ausblenden");
  hide->add_option("ID", options->id, "Kennung der Vorlage")->required();
  hide->callback([options] { runVisibility(*options, false); });

  CLI::App* showAll = presets->add_subcommand("show-all", "Alle Vorlagen einblenden");
  showAll->callback([] { runShowAll(); });

  CLI::App* remove = presets->add_subcommand("delete", "Eine eigene Vorlage löschen");
  remove->add_option("ID", options->id, "Kennung der Vorlage")->required();
  remove->add_flag("--yes", options->yes, "Ohne Rückfrage löschen");
  remove->callback([options] { runDelete(*options); });

  CLI::App* import = presets->add_subcommand("import", "Vorlagen aus einer JSON-Datei übernehmen");
  import->add_option("FILE", options->file, "Exportdatei oder einzelne Vorlage (JSON, höchstens 3 000 000 Bytes)")
      ->required();
  CLI::Option* overwrite =
      import->add_flag("--overwrite", options->overwrite, "Vorhandene Vorlagen ohne Rückfrage überschreiben");
  CLI::Option* skip = import->add_flag("--skip", options->skip, "Vorhandene Vorlagen ohne Rückfrage behalten");
  overwrite->excludes(skip);
  import->callback([options] { runImport(*options);
});

CLI::App* exportCommand = presets->add_subcommand("export", "Eigene Vorlagen als JSON-Datei sichern");
exportCommand->add_option("ID", options->id, "Kennung der Vorlage");
exportCommand->add_flag("--all", options->all, "Alle eigenen Vorlagen in eine Datei");
exportCommand->add_option("-o,--output", options->output,
                          "Zieldatei; - für die Standardausgabe (ohne: Name der Vorlage im aktuellen Ordner)");
exportCommand->callback([options] { runExport(*options); });
}  // namespace lumora::cli

}  // namespace lumora::cli
