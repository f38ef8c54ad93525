// The Linux platform layer: one GTK 3 window with a WebKitGTK web view, the
// application scheme, the page's message channel, menus and the native save
// dialog. A port to another platform replaces this file pair only.
#pragma once

#include "app/commands/command_service.h"
#include "host/desktop_context.h"

namespace lumora::host {

struct ShellOptions {
  // WebDriver control and the test-only save folder (LUMORA_TEST_SAVE_DIR).
  bool automation = false;
  // A spreadsheet or logo named on the command line, taken once the page is loaded.
  std::string openFile;
};

// Runs the application until its window closes, Quit is chosen, or SIGTERM or
// SIGINT arrives. Returns 0 then; fails with a description when it cannot run.
core::Status runShell(const DesktopContext& context, app::CommandService& service, const ShellOptions& options,
                      const char* argv0);

}  // namespace lumora::host
