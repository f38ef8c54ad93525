// What the window remembers per user between runs: its size, whether it was
// maximised, its position and the folder last saved into. Kept in a small key
// file, $XDG_CONFIG_HOME/app.lumora.qr/window.ini (~/.config/… by default).
#pragma once

#include <optional>
#include <string>

namespace lumora::host {

struct WindowPosition {
  int x = 0;
  int y = 0;
};

struct WindowState {
  int width = 0;  // 0: the default size
  int height = 0;
  std::optional<WindowPosition> position;  // none: centred
  bool maximized = false;
  std::string saveFolder;  // the folder of the last save dialog; empty: none yet
};

// The key file's path.
std::string windowStateFile();

// The remembered state; the defaults when the file is missing or unreadable.
// Sizes outside what a window can sensibly have are dropped.
WindowState loadWindowState(const std::string& file);

// Writes the state (through a temporary file); failures are ignored, as the
// window only forgets its size then.
void saveWindowState(const std::string& file, const WindowState& state);

}  // namespace lumora::host
