// lumora-qr batch: every row of a spreadsheet as a QR code, packed into a ZIP.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "app/batch_commands.h"
#include "app/command_service.h"
#include "batch/batch_run.h"
#include "batch/part_files.h"
#include "cli/cli_support.h"
#include "cli/terminal_text.h"

namespace lumora::cli {
namespace {

struct BatchOptions {
  std::string sheet;
  std::string output;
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
  bool verifyStrict = false;
  bool report = false;
  double sizeMm = 50;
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

// Set by Ctrl-C, a termination request or a hang-up: the run stops after
// the row at hand and removes its unfinished archive.
volatile std::sig_atomic_t interrupted = 0;

// Ends the program at once by `signal`, after removing the unfinished
// archive's part file, which no way of ending a run may leave behind.
void endNow(int signal) {
  batch::removePartFilesNow();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);  // delivered with its default action when the handler returns
}

void stopRequest(int signal) {
  if (interrupted != 0) return endNow(signal);  // a second request ends the program at once
  interrupted = 1;
}

// Requests to stop, and the signals whose default ends the program
// (SIGKILL cannot be caught: its part file goes as a stale one later).
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kEndingSignals[] = {SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                  SIGPROF, SIGSYS,  SIGILL,  SIGABRT, SIGBUS,  SIGFPE,  SIGSEGV};

// Handles those signals for the length of a run and restores what was there
// before. Ctrl-C and SIGTERM always stop a run, as they always did; any other
// signal the caller ignores (nohup's SIGHUP, for example) stays ignored.
class RunSignals {
 public:
  RunSignals() {
    interrupted = 0;
    for (int signal : kStopSignals) take(signal, stopRequest, signal != SIGHUP);
    for (int signal : kEndingSignals) take(signal, endNow, false);
  }
  ~RunSignals() {
    for (const auto& [signal, previous] : previous_) sigaction(signal, &previous, nullptr);
  }
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;

 private:
  void take(int signal, void (*handler)(int), bool evenIfIgnored) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0) return;
    if (previous.sa_handler == SIG_IGN && !evenIfIgnored) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(signal, &action, nullptr) == 0) previous_.emplace_back(signal, previous);
  }

  std::vector<std::pair<int, struct sigaction>> previous_;
};

void runBatchCommandLine(const BatchOptions& options) {
  if (options.output.empty()) throw UsageError("Bitte mit -o den Namen der ZIP-Datei angeben.");
  Json args = Json::object();
  args["path"] = options.sheet;
  args["out"] = options.output;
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
  args["verifyStrict"] = options.verifyStrict;
  args["report"] = options.report;
  args["sizeMm"] = options.sizeMm;

  app::CommandService service;
  ProgressLine line;
  app::CommandResult result = Json();
  {
    RunSignals signals;
    result = app::runBatchCommand(service.session(), args, [&](size_t done, size_t total) {
      line.show(done, total);
      return interrupted == 0;
    });
  }
  line.end();
  // A run without any link says so plainly; every other failure is an error.
  if (!result && result.message() == batch::kNoValidRowsMessage) throw Failure(result.message());
  if (!result) throw Failure("Fehler: " + result.message());
  std::cout << forTerminal((*result)["message"].get<std::string>()) << '\n';
  if (result->contains("warning")) std::cerr << forTerminal((*result)["warning"].get<std::string>()) << '\n';
}

}  // namespace

void addBatchCommand(CLI::App& app) {
  auto options = std::make_shared<BatchOptions>();
  CLI::App* command = app.add_subcommand("batch", "Aus jeder Zeile einer Tabelle einen QR-Code erstellen, als ZIP");
  command->add_option("SHEET", options->sheet, "Tabelle (.xlsx oder .csv)")->required();
  command->add_option("-o,--output", options->output, "ZIP-Datei, die entsteht")->required();
  command->add_option("--preset", options->preset, "Vorlage (ID); ohne: die Standardvorlage");
  command->add_option("--scheme", options->scheme, "Dateinamen-Schema; ohne: das der Vorlage")
      ->check(CLI::IsMember({"station-city", "city-station", "company-station-city", "company-branch-city",
                             "company-station-branch-city"}));
  command->add_option("--format", options->format, "both (PNG + SVG), png, svg, pdf oder all (PNG + SVG + PDF)")
      ->check(CLI::IsMember({"both", "png", "svg", "pdf", "all"}));
  command->add_option("--size-mm", options->sizeMm, "Breite der PDFs in Millimetern (10 bis 1000, Standard 50)");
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
                    "Jeden Code zurücklesen; nicht lesbare Zeilen werden mit Nummer und Name genannt");
  command->add_flag("--verify-strict", options->verifyStrict,
                    "Wie --verify, aber nicht lesbare Zeilen lassen den Lauf scheitern (kein ZIP)");
  command->add_flag("--report", options->report,
                    "Bericht.csv ins ZIP legen: Zeile, Dateien, Inhalt, Prüfung, kleinste Breite bei 30 cm");
  command->callback([options] { runBatchCommandLine(*options); });
}

}  // namespace lumora::cli
