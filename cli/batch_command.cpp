// lumora-qr batch: every row of a spreadsheet as a QR code, packed into a ZIP.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>

#include "app/batch_commands.h"
#include "app/command_service.h"
#include "batch/batch_run.h"
#include "cli/cli_support.h"
#include "cli/content_options.h"
#include "cli/terminal_text.h"

namespace lumora::cli {
namespace {

struct BatchOptions {
  std::string sheet;
  std::string output;
  std::string type;
  std::string preset;
  std::string scheme;
  std::string format = "both";
  std::string tracking = "none";
  std::string source;
  std::string medium = "qr";
  std::string campaign;
  std::string content = std::string(batch::kDefaultContentTemplate);
  unsigned jobs = 0;
  bool verify = false;
};

// The progress line on standard error: rewritten in place on a terminal,
// otherwise one line whenever the whole percentage moves on.
class ProgressLine {
 public:
  ProgressLine() : terminal_(isatty(STDERR_FILENO) != 0) {}

  void show(size_t done, size_t total) {
    if (done == 0) {
      std::cerr << batch::kStartMessage << '\n';
      return;
    }
    const size_t percent = done * 100 / total;
    if (terminal_) {
      std::cerr << '\r' << batch::progressMessage(done, total) << std::flush;
    } else if (percent != lastPercent_ || done == total) {
      std::cerr << batch::progressMessage(done, total) << '\n';
    }
    lastPercent_ = percent;
  }

  void end() {
    if (terminal_ && lastPercent_ != kNone) std::cerr << '\n';
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  bool terminal_;
  size_t lastPercent_ = kNone;
};

// Set by Ctrl-C or a termination request: the run stops after the row at
// hand and removes its unfinished archive.
volatile std::sig_atomic_t interrupted = 0;

void interrupt(int) {
  interrupted = 1;
  // A second request ends the program at once.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

void runBatchCommandLine(const BatchOptions& options) {
  if (options.output.empty()) throw UsageError("Bitte mit -o den Namen der ZIP-Datei angeben.");
  Json args = Json::object();
  args["path"] = options.sheet;
  args["out"] = options.output;
  args["type"] = options.type;
  if (!options.preset.empty()) args["preset"] = options.preset;
  args["scheme"] = options.scheme;
  args["format"] = options.format;
  args["tracking"] = options.tracking;
  args["source"] = options.source;
  args["medium"] = options.medium;
  args["campaign"] = options.campaign;
  args["content"] = options.content;
  args["jobs"] = options.jobs;
  args["verify"] = options.verify;

  app::CommandService service;
  ProgressLine line;
  std::signal(SIGINT, interrupt);
  std::signal(SIGTERM, interrupt);
  auto result = app::runBatchCommand(service.session(), args, [&](size_t done, size_t total) {
    line.show(done, total);
    return interrupted == 0;
  });
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  line.end();
  // A run without any link says so plainly; every other failure is an error.
  if (!result &&
      (result.message() == batch::kNoValidRowsMessage || result.message() == batch::kNoValidContentMessage)) {
    throw Failure(result.message());
  }
  if (!result) throw Failure("Fehler: " + result.message());
  std::cout << forTerminal((*result)["message"].get<std::string>()) << '\n';
}

}  // namespace

void addBatchCommand(CLI::App& app) {
  auto options = std::make_shared<BatchOptions>();
  CLI::App* command = app.add_subcommand("batch", "Aus jeder Zeile einer Tabelle einen QR-Code erstellen, als ZIP");
  command->add_option("SHEET", options->sheet, "Tabelle (.xlsx oder .csv)")->required();
  command->add_option("-o,--output", options->output, "ZIP-Datei, die entsteht")->required();
  command
      ->add_option("--type", options->type,
                   "Inhaltstyp aller Zeilen (" + listedContentTypeKeys(", ") +
                       "); ohne: eine Spalte „Typ“ bestimmt ihn je Zeile, sonst url")
      ->check(CLI::IsMember(contentTypeKeys()));
  command->add_option("--preset", options->preset, "Vorlage (ID); ohne: die Standardvorlage");
  command->add_option("--scheme", options->scheme, "Dateinamen-Schema; ohne: das der Vorlage")
      ->check(CLI::IsMember({"station-city", "city-station", "company-station-city", "company-branch-city",
                             "company-station-branch-city"}));
  command->add_option("--format", options->format, "both (PNG + SVG), png oder svg")
      ->check(CLI::IsMember({"both", "png", "svg"}));
  command->add_option("--tracking", options->tracking, "none, utm oder mtm")
      ->check(CLI::IsMember({"none", "utm", "mtm"}));
  command->add_option("--source", options->source, "Kampagnen-Quelle");
  command->add_option("--medium", options->medium, "Kampagnen-Medium (Standard: qr)");
  command->add_option("--campaign", options->campaign, "Kampagnen-Name");
  command->add_option("--content", options->content,
                      "Kampagnen-Inhalt mit Platzhaltern {firma} {kennung} {standort} {ort} (Standard: "
                      "{firma}_{standort}_{ort})");
  command->add_option("--jobs", options->jobs, "Gleichzeitig gezeichnete Zeilen (Standard: alle Prozessorkerne)")
      ->check(CLI::PositiveNumber);
  command->add_flag("--verify", options->verify,
                    "Jeden PNG-Code zurücklesen; nicht lesbare Zeilen lassen den Lauf scheitern");
  command->callback([options] { runBatchCommandLine(*options); });
}

}  // namespace lumora::cli
