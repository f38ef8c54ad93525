// Text from outside (template files, the state file, spreadsheets, codes read
// back, file names) as the command line shows it: no byte of it can move the
// cursor, clear the screen or retitle the window.
#pragma once

#include <string>
#include <string_view>

namespace lumora::cli {

// Where the text goes. A message keeps its line feeds and tabs (and a carriage
// return right before a line feed); a field is one value within a line (a
// template name in a list, a table cell) and shows these escaped as well.
enum class TerminalText { Message, Field };

// `text` with every control character written visibly: "\n", "\r", "\t" where
// escaped, other C0 controls and DEL as "\x1b"-style (two lower-case hex
// digits), C1 controls as "\u009b"-style, and each byte of ill-formed UTF-8
// as "\xff"-style. Everything else (umlauts, other scripts, emoji, the
// backslash) stays as it is.
std::string forTerminal(std::string_view text, TerminalText kind = TerminalText::Message);

// JSON text for the terminal: DEL and the C1 controls, which JSON leaves
// unescaped, written as "\u007f"-style escapes. They can only stand inside
// strings, so the result is valid JSON with the same value.
std::string jsonForTerminal(std::string_view json);

}  // namespace lumora::cli
