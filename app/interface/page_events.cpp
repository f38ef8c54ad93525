#include "app/interface/page_events.h"

#include "app/commands/args.h"
#include "core/base64.h"
#include "core/logo_intake.h"
#include "core/text.h"

namespace lumora::app {

std::string eventText(const Json& event, std::string_view key) {
  const Json* value = field(event, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : "";
}

bool eventFlag(const Json& event, std::string_view key) {
  const Json* value = field(event, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

FileStep receiveFile(ViewPatch& view, const Json& event, std::string_view control,
                     const std::function<core::Status(uint64_t size)>& fits) {
  FileStep step;
  const Json* file = field(event, "file");
  if (file == nullptr || !file->is_object()) return step;
  step.name = eventText(*file, "name");
  if (eventText(event, "event") == "upload") {
    step.kind = FileStep::Arrived;
    step.bytes = core::decodeBase64(eventText(*file, "data")).value_or("");
    return step;
  }
  const Json* size = field(*file, "size");
  if (size != nullptr && size->is_number()) {
    if (auto status = fits(static_cast<uint64_t>(std::max(0.0, size->get<double>()))); !status) {
      step.kind = FileStep::Refused;
      step.message = status.message();
      return step;
    }
  }
  step.kind = FileStep::Waiting;
  view["upload"] = Json{{"control", std::string(control)}};
  return step;
}

LogoStep receiveLogo(ViewPatch& view, const Json& event, std::string_view control, std::string& logo) {
  FileStep file = receiveFile(view, event, control, core::checkLogoFileSize);
  if (file.kind == FileStep::Waiting) return LogoStep::Waiting;
  if (file.kind == FileStep::NoFile) {
    logo.clear();
    return LogoStep::Removed;
  }
  auto read = file.kind == FileStep::Arrived ? core::readLogoFile(file.bytes)
                                             : core::Result<std::string>(core::Error{file.message});
  if (!read) {
    view.alert(read.message());
    view.clearFile(control);
    return LogoStep::Refused;
  }
  logo = std::move(read).value();
  return LogoStep::Taken;
}

bool isHexColour6(std::string_view text) {
  return text.size() == 7 && text[0] == '#' &&
         text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string_view::npos;
}

std::string pickerColour(std::string_view text) { return isHexColour6(text) ? core::asciiUpper(text) : "#000000"; }

}  // namespace lumora::app
