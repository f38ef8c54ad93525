// The application context of the desktop program: what start-up prepares
// before the window opens. Platform-neutral; the GTK shell consumes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generated/version.h"

namespace lumora::host {

struct PackageInfo {
  std::string name = "Lumora QR";
  std::string version = kVersion;
  std::string author = "Lumora";
  std::string description = "Lumora QR Desktop";
  std::string internalName = "qr_desktop";
  std::string copyright = "© 2026 Lumora";
  std::string website = "https://qr.lumora.app/";
};

// One linked library with its licence, as the About dialog lists them.
struct NoticeEntry {
  std::string name;
  std::string licence;
};

// The libraries of the notices' table ("| Bibliothek | Zweck | Lizenz |").
std::vector<NoticeEntry> noticeEntries(const std::string& notices);

inline constexpr const char* kAppIdentifier = "app.lumora.qr";
inline constexpr const char* kWindowTitle = "Lumora QR";
inline constexpr int kDefaultWidth = 1050;
inline constexpr int kDefaultHeight = 740;
inline constexpr int kMinWidth = 900;
inline constexpr int kMinHeight = 650;
inline constexpr const char* kScheme = "lumora";
inline constexpr const char* kStartAddress = "lumora://localhost/index.html";

struct DesktopContext {
  PackageInfo package;
  // The default window icon: 32 x 32 pixels, RGBA, not premultiplied.
  std::vector<uint8_t> iconPixels;
  int iconSize = 32;
  // Installed into the page before its own scripts run: the host interface.
  std::string hostScript;
  // The linked libraries and their licences, shown in the About box.
  std::vector<NoticeEntry> libraries;
};

// Builds the context: decodes the icon and prepares the host script. Throws
// on failure (start-up reports it and ends with status 101).
DesktopContext buildDesktopContext();

}  // namespace lumora::host
