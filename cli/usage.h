// How the command line speaks: the help frame, the texts of parse errors and
// the short usage, all in German.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace lumora::cli {

// Gives `app` the German help frame, -h/--help and -V/--version. Call it
// before any subcommand is added: subcommands take the frame over.
void useGermanFrame(CLI::App& app);

// Puts every subcommand of `app` into the help's command list; call it once
// all are added.
void listCommands(CLI::App& app);

// The German text of a parse error of `command` (the subcommand being parsed),
// naming the option or value it is about.
std::string germanMessage(const CLI::ParseError& error, const CLI::App& command);

// What `lumora-qr` alone prints: how to call it and where the help is.
std::string shortUsage(const CLI::App& app);

}  // namespace lumora::cli
