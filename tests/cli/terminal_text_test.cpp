#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace lumora {
namespace {

using cli::forTerminal;
using cli::jsonForTerminal;
using cli::TerminalText;
using testing::runCli;

// True when `text` holds a byte that a terminal reads as a control: C0, DEL,
// a C1 control in UTF-8, or a lone byte of the C1 range.
bool holdsControl(std::string_view text, bool newlinesAllowed) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (newlinesAllowed && byte == '\n') continue;
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return true;
  }
  return false;
}

TEST(TerminalText, ControlsAreShownEscaped) {
  struct Case {
    std::string_view text;
    const char* message;  // as TerminalText::Message
    const char* field;    // as TerminalText::Field
  };
  const Case cases[] = {
      {"Müller & Söhne – 東京 😀 \\ \"x\"", "Müller & Söhne – 東京 😀 \\ \"x\"", "Müller & Söhne – 東京 😀 \\ \"x\""},
      {"\x1b[2J\x1b]0;Titel\x07", "\\x1b[2J\\x1b]0;Titel\\x07", "\\x1b[2J\\x1b]0;Titel\\x07"},
      {"a\nb\tc\r\nd", "a\nb\tc\r\nd", "a\\nb\\tc\\r\\nd"},
      {"über\rschrieben", "über\\rschrieben", "über\\rschrieben"},
      {std::string_view("\0\x01\x7f", 3), "\\x00\\x01\\x7f", "\\x00\\x01\\x7f"},
      {"\u0085\u009b31m\u00a0", "\\u0085\\u009b31m\u00a0", "\\u0085\\u009b31m\u00a0"},  // C1, then NBSP stays
      {"a\x9b"
       "b\xff\xe2\x82",
       "a\\x9bb\\xff\\xe2\\x82", "a\\x9bb\\xff\\xe2\\x82"},  // ill-formed UTF-8
      {"\uFFFD", "\uFFFD", "\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(forTerminal(c.text), c.message) << c.message;
    EXPECT_EQ(forTerminal(c.text, TerminalText::Field), c.field) << c.field;
    EXPECT_FALSE(holdsControl(forTerminal(c.text, TerminalText::Field), false)) << c.field;
  }
}

TEST(TerminalText, JsonKeepsItsValue) {
  const nlohmann::json value = {{"name", "a\x1b[2J\u009b\x7f\u00e4\n"}, {"n", 1}};
  const std::string text = jsonForTerminal(value.dump());
  EXPECT_EQ(text, R"({"n":1,"name":"a\u001b[2J\u009b\u007fä\n"})");
  EXPECT_EQ(nlohmann::json::parse(text), value);
}

// A template whose name and subtitle hold terminal sequences, end to end: every
// command that shows it shows the escapes, and JSON keeps the exact value.
TEST(TerminalText, TemplateNamesFromFilesCannotDriveTheTerminal) {
  testing::DataHome home;
  testing::TempDir dir;
  const std::string name = "Böse\x1b[2J\x1b]0;Titel\x07\u009b31m";
  const nlohmann::json file = nlohmann::json::array({{{"id", "custom-esc"}, {"name", name}, {"subtitle", "a\nb"}}});
  testing::writeBytes(dir.path() / "vorlage.json", file.dump());
  const std::string path = (dir.path() / "vorlage.json").string();
  ASSERT_EQ(runCli("presets import '" + path + "'").status, 0);

  const std::string shown = "Böse\\x1b[2J\\x1b]0;Titel\\x07\\u009b31m";
  const auto list = runCli("presets list");
  EXPECT_NE(list.out.find("  custom-esc  " + shown + " – a\\nb  [Eigene Vorlage, Sichtbar]\n"), std::string::npos)
      << list.out;
  EXPECT_FALSE(holdsControl(list.out, true));

  for (const char* command : {"presets list --json", "presets info custom-esc"}) {
    const auto json = runCli(command);
    EXPECT_FALSE(holdsControl(json.out, true)) << command;
    EXPECT_NE(json.out.find(name.substr(0, 5) + "\\u001b[2J\\u001b]0;Titel\\u0007\\u009b31m"), std::string::npos);
    EXPECT_NO_THROW(nlohmann::json::parse(json.out)) << command;
  }
  EXPECT_EQ(nlohmann::json::parse(runCli("presets list --json").out)[3]["name"], name);

  EXPECT_EQ(runCli("presets hide custom-esc").out, "Vorlage „" + shown + "“ ist ausgeblendet.\n");
  const auto again = runCli("presets import '" + path + "'");
  EXPECT_EQ(again.err,
            "Vorlage „" + shown + "“ existiert bereits. Mit --overwrite überschreiben oder mit --skip überspringen.\n");
  EXPECT_EQ(runCli("presets info 'x\x1b[2J'").err, "Es gibt keine Vorlage „x\\x1b[2J“.\n");
  const auto api = runCli("api", "{\"cmd\":\"presets_state\"}\n");
  EXPECT_FALSE(holdsControl(api.out, true));
  EXPECT_EQ(nlohmann::json::parse(api.out)["result"]["custom"][0]["name"], name);
}

TEST(TerminalText, SpreadsheetCellsAreShownEscaped) {
  testing::TempDir dir;
  testing::writeBytes(dir.path() / "liste.csv",
                      "Firma,Link\n\"A\x1b[31mrot\u009b\",https://x.de\n\"Zeile\r\nzwei\tdrei\",https://y.de\n");
  const auto rows = runCli("rows '" + (dir.path() / "liste.csv").string() + "'");
  EXPECT_EQ(rows.out,
            "Firma/Projekt        Kennung  Standort/Bereich  Ort  Ziel-Link     Status\n"
            "A\\x1b[31mrot\\u009b   –        –                 –    https://x.de  ✓\n"
            "Zeile\\r\\nzwei\\tdrei  –        –                 –    https://y.de  ✓\n"
            "\n"
            "liste.csv lokal eingelesen · 2 Ziel-Link(s) bereit.\n");
  const auto json = runCli("rows --json '" + (dir.path() / "liste.csv").string() + "'");
  EXPECT_FALSE(holdsControl(json.out, true));
  EXPECT_EQ(nlohmann::json::parse(json.out)["batchRows"][0]["company"], "A\x1b[31mrot\u009b");
}

// The text of a code read back is outside data as well.
TEST(TerminalText, ReadBackTextIsShownEscaped) {
  testing::TempDir dir;
  const std::string png = (dir.path() / "code.png").string();
  ASSERT_EQ(runCli("png -o '" + png + "' -", "Hallo\x1b]0;Titel\x07\nWelt").status, 0);
  const auto check = runCli("check '" + png + "' --expect anders");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, "Gelesen: Hallo\\x1b]0;Titel\\x07\nWelt\n");
}

}  // namespace
}  // namespace lumora
