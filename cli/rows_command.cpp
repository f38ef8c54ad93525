// lumora-qr rows: the analysed rows of a spreadsheet, as a table or as JSON.
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "app/commands/command_service.h"
#include "cli/cli_support.h"
#include "cli/content_options.h"
#include "cli/option_values.h"
#include "cli/terminal_text.h"
#include "core/text.h"

namespace lumora::cli {
namespace {

struct RowsOptions {
  std::string sheet;
  std::string type;
  bool json = false;
};

// What a typed row holds, for the table: its link, or its fields' values.
std::string rowContent(const Json& row) {
  const Json* values = findMember(row, "values");
  if (values == nullptr) return row["url"].get<std::string>();
  std::string text;
  for (const auto& [key, value] : values->items()) {
    if (!value.is_string()) continue;
    if (!text.empty()) text += " · ";
    text += value.get<std::string>();
  }
  return text;
}

// Width on a terminal, counted in characters.
size_t displayWidth(std::string_view text) { return core::toCodePoints(text).size(); }

void printTable(const Json& rows) {
  // Rows of named content types show their type and content instead of the link.
  const bool typed = !rows.empty() && rows.front().contains("type");
  std::vector<std::vector<std::string>> lines = {
      typed ? std::vector<std::string>{"Firma/Projekt", "Kennung", "Standort/Bereich", "Ort", "Typ", "Inhalt", "Status"}
            : std::vector<std::string>{"Firma/Projekt", "Kennung", "Standort/Bereich", "Ort", "Ziel-Link", "Status"}};
  for (const Json& row : rows) {
    std::vector<std::string> texts;
    for (const char* key : {"company", "station", "branch", "ort"}) texts.push_back(row[key].get<std::string>());
    if (typed) {
      texts.push_back(row["type"].get<std::string>());
      texts.push_back(rowContent(row));
    } else {
      texts.push_back(row["url"].get<std::string>());
    }
    std::vector<std::string> line;
    for (const std::string& text : texts) {
      // One line per row: control characters inside a value (line breaks and
      // tabs too) show as escapes.
      const std::string value = forTerminal(text, TerminalText::Field);
      line.push_back(value.empty() ? "–" : value);
    }
    const std::string problem = row.value("problem", "");
    line.push_back(row["valid"].get<bool>() ? "✓"
                   : problem.empty()        ? "⚠ Ziel-Link fehlt"
                                            : "⚠ " + forTerminal(problem, TerminalText::Field));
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
  std::optional<ScratchFolder> scratch;
  if (options.sheet == "-") scratch.emplace();
  app::CommandService service;
  Json args = Json::object();
  args["path"] = scratch ? scratch->takeStandardInput() : options.sheet;
  args["type"] = options.type;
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
  command->add_option("SHEET", options->sheet, "Tabelle (.xlsx oder .csv); - liest sie von der Standardeingabe")
      ->required();
  command
      ->add_option("--type", options->type,
                   "Inhaltstyp aller Zeilen (" + listedContentTypeKeys(", ") +
                       "); ohne: eine Spalte „Typ“ bestimmt ihn je Zeile, sonst url")
      ->check(oneOf(contentTypeKeys()));
  command->add_flag("--json", options->json, "Als JSON ausgeben");
  command->footer(
      "Beispiele:\n"
      "  lumora-qr rows Tabelle.xlsx\n"
      "  lumora-qr rows --json Tabelle.csv\n"
      "  cat Tabelle.csv | lumora-qr rows -");
  command->callback([options] { runRows(*options); });
}

}  // namespace lumora::cli
