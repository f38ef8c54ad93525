// lumora-qr rows: the analysed rows of a spreadsheet, as a table or as JSON.
#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include "app/command_service.h"
#include "cli/cli_support.h"
#include "cli/terminal_text.h"
#include "core/text.h"

namespace lumora::cli {
namespace {

struct RowsOptions {
  std::string sheet;
  bool json = false;
};

// Width on a terminal, counted in characters.
size_t displayWidth(std::string_view text) { return core::toCodePoints(text).size(); }

void printTable(const Json& rows) {
  std::vector<std::vector<std::string>> lines = {
      {"Firma/Projekt", "Kennung", "Standort/Bereich", "Ort", "Ziel-Link", "Status"}};
  for (const Json& row : rows) {
    std::vector<std::string> line;
    for (const char* key : {"company", "station", "branch", "ort", "url"}) {
      // One line per row: control characters inside a value (line breaks and
      // tabs too) show as escapes.
      const std::string value = forTerminal(row[key].get<std::string>(), TerminalText::Field);
      line.push_back(value.empty() ? "–" : value);
    }
    line.push_back(row["valid"].get<bool>() ? "✓" : "⚠ Ziel-Link fehlt");
    lines.push_back(std::move(line));
  }
  std::vector<size_t> widths(lines.front().size(), 0);
  for (const auto& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], displayWidth(line[i]));
  }
  for (const auto& line : lines) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      text += line[i];
      if (i + 1 < line.size()) text.append(widths[i] - displayWidth(line[i]) + 2, ' ');
    }
    std::cout << text << '\n';
  }
}

void runRows(const RowsOptions& options) {
  app::CommandService service;
  Json args = Json::object();
  args["path"] = options.sheet;
  auto result = service.call("analyze_sheet", args);
  if (!result) throw Failure("Fehler: " + result.message());
  if (options.json) {
    std::cout << jsonForTerminal(toPrettyJson(*result)) << '\n';
    return;
  }
  printTable((*result)["batchRows"]);
  std::cout << '\n' << forTerminal((*result)["message"].get<std::string>()) << '\n';
}

}  // namespace

void addRowsCommand(CLI::App& app) {
  auto options = std::make_shared<RowsOptions>();
  CLI::App* command = app.add_subcommand("rows", "Die erkannten Zeilen einer Tabelle (XLSX oder CSV) anzeigen");
  command->add_option("SHEET", options->sheet, "Tabelle (.xlsx oder .csv)")->required();
  command->add_flag("--json", options->json, "Als JSON ausgeben");
  command->callback([options] { runRows(*options); });
}

}  // namespace lumora::cli
