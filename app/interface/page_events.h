// Reading the page's events: their text fields, the two steps of a chosen
// file, and the colour pickers paired with hex fields.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/interface/view_patch.h"
#include "core/result.h"
#include "json/json_text.h"

namespace lumora::app {

// A text field of an event; empty when absent or not a text.
std::string eventText(const Json& event, std::string_view key);
// A truth field of an event; false when absent or not a truth value.
bool eventFlag(const Json& event, std::string_view key);

// A file chooser's event. The page first sends the chosen file's name and size;
// when `fits` accepts the size, the page is asked for the bytes, which arrive
// in a second event.
struct FileStep {
  enum Kind { NoFile, Waiting, Refused, Arrived } kind = NoFile;
  std::string name;
  std::string bytes;    // with Arrived
  std::string message;  // with Refused: why the size was refused
};
FileStep receiveFile(ViewPatch& view, const Json& event, std::string_view control,
                     const std::function<core::Status(uint64_t size)>& fits);

// A logo chooser's event through the logo intake. Taken: `logo` holds the new
// logo; Removed: the chooser was emptied and `logo` is cleared; Refused: the
// message was shown and the chooser cleared, `logo` keeps its value; Waiting:
// the bytes are still to come.
enum class LogoStep { Waiting, Refused, Removed, Taken };
LogoStep receiveLogo(ViewPatch& view, const Json& event, std::string_view control, std::string& logo);

// "#" and six hex digits, in either case.
bool isHexColour6(std::string_view text);
// What a colour picker shows for a text: the colour in capitals when complete, else black.
std::string pickerColour(std::string_view text);

}  // namespace lumora::app
