// Reading a logo file from a path through the logo intake.
#pragma once

#include <string>

#include "core/result.h"

namespace lumora::app {

// The logo at `path` as a PNG data: URL. The 2 MB limit is checked before
// anything is read (and again while reading, for files that grow or report no
// size); a path that cannot be read fails with the intake's unreadable message.
core::Result<std::string> readLogoPath(const std::string& path);

}  // namespace lumora::app
