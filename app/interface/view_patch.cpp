#include "app/interface/view_patch.h"

namespace lumora::app {

Json& ViewPatch::element(std::string_view id) {
  Json& elements = patch_["elements"];
  if (!elements.is_object()) elements = Json::object();
  Json& entry = elements[std::string(id)];
  if (!entry.is_object()) entry = Json::object();
  return entry;
}

}  // namespace lumora::app
