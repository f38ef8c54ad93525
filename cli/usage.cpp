#include "cli/usage.h"

#include <memory>
#include <regex>

#include "generated/version.h"

namespace lumora::cli {
namespace {

constexpr const char* kOptionsGroup = "Optionen";
constexpr const char* kCommandsGroup = "Befehle";

std::string inQuotes(const std::string& text) { return "„" + text + "“"; }

// The first group of `pattern` in `text`, or nothing.
bool matches(const std::string& text, const char* pattern, std::smatch& match) {
  return std::regex_match(text, match, std::regex(pattern));
}

// The option of `command` with that name ("--size"), or null.
const CLI::Option* optionNamed(const CLI::App& command, const std::string& name) {
  for (const CLI::Option* option : command.get_options()) {
    if (option->check_name(name)) return option;
  }
  return nullptr;
}

}  // namespace

void useGermanFrame(CLI::App& app) {
  auto formatter = std::make_shared<CLI::Formatter>();
  formatter->label("Usage", "Aufruf");
  formatter->label("OPTIONS", "OPTIONEN");
  formatter->label("SUBCOMMAND", "BEFEHL");
  formatter->label("SUBCOMMANDS", "BEFEHLE");
  formatter->label("Positionals", "Argumente");
  formatter->label("REQUIRED", "(Pflicht)");
  formatter->label("FLOAT", "ZAHL");
  formatter->label("INT", "ZAHL");
  formatter->label("UINT", "ANZAHL");
  formatter->label("TEXT", "TEXT");
  formatter->label("Needs", "Braucht");
  formatter->label("Excludes", "Schließt aus");
  formatter->column_width(34);
  app.formatter(formatter);
  app.option_defaults()->group(kOptionsGroup);
  app.set_help_flag("-h,--help", "Diese Hilfe zeigen");
  app.set_version_flag("-V,--version", std::string("lumora-qr ") + kVersion, "Die Version zeigen");
}

void listCommands(CLI::App& app) {
  for (CLI::App* command : app.get_subcommands({})) {
    command->group(kCommandsGroup);
    // A subcommand made its help flag before it took over the option group.
    if (CLI::Option* help = command->get_help_ptr()) help->group(kOptionsGroup);
    listCommands(*command);
  }
}

std::string germanMessage(const CLI::ParseError& error, const CLI::App& command) {
  const std::string text = error.what();
  std::smatch m;
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    if (text.rfind("A subcommand", 0) == 0) return "Bitte einen Befehl angeben.";
    if (matches(text, R"((.+) is required)", m)) return "Pflichtangabe fehlt: " + m[1].str() + ".";
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    if (matches(text, R"(The following argument was not expected: (.*))", m)) {
      return "Unbekannte oder überzählige Angabe: " + m[1].str();
    }
    if (matches(text, R"(The following arguments were not expected: (.*))", m)) {
      return "Unbekannte oder überzählige Angaben: " + m[1].str();
    }
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    if (matches(text, R"(Could not convert: (\S+) = (.*))", m)) {
      const CLI::Option* option = optionNamed(command, m[1].str());
      if (option != nullptr && option->get_expected_max() == 0)
        return m[1].str() + " ist ein Schalter und nimmt keinen Wert.";
      return m[1].str() + ": " + inQuotes(m[2].str()) + " ist keine Zahl.";
    }
    if (matches(text, R"(The value (.*) is not an allowed value for (\S+))", m)) {
      return m[2].str() + ": " + inQuotes(m[1].str()) + " ist kein erlaubter Wert.";
    }
    if (matches(text, R"((\S+): too many inputs for a flag)", m)) {
      return m[1].str() + " ist ein Schalter und nimmt keinen Wert.";
    }
    if (matches(text, R"((\S+): Should be true/false or a number)", m)) {
      return m[1].str() + " erwartet true oder false.";
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    if (matches(text, R"(Expected (?:exactly|at least) \d+ arguments to (\S+), got \d+)", m) ||
        matches(text, R"((\S+): \d+ required \S+ missing)", m) ||
        matches(text, R"((\S+): At least \d+ required but received \d+)", m)) {
      return m[1].str() + " braucht einen Wert.";
    }
    if (matches(text, R"((\S+): At Most \d+ required but received \d+)", m)) {
      return m[1].str() + " hat zu viele Werte.";
    }
  }
  if (dynamic_cast<const CLI::RequiresError*>(&error) != nullptr && matches(text, R"((\S+) requires (\S+))", m)) {
    return m[1].str() + " geht nur zusammen mit " + m[2].str() + ".";
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr && matches(text, R"((\S+) excludes (\S+))", m)) {
    return m[1].str() + " und " + m[2].str() + " schließen einander aus.";
  }
  // Validation messages are our own (German); anything else is passed on.
  return text;
}

std::string shortUsage(const CLI::App& app) {
  std::string names;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (!names.empty()) names += ", ";
    names += command->get_name();
  }
  return "Aufruf: lumora-qr BEFEHL [OPTIONEN] …\n"
         "Befehle: " +
         names +
         "\n"
         "Beispiel: lumora-qr svg \"https://www.example.com\" -o code.svg\n"
         "Hilfe zu einem Befehl: lumora-qr BEFEHL --help; alle Befehle: lumora-qr --help\n";
}

}  // namespace lumora::cli
