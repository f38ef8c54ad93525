#include "core/qr_engine.h"

#include "core/svg_renderer.h"

namespace lumora::core {

QrEngine::QrEngine(double size) : size_(size > 0 ? size : kPreviewSize) {}

Status QrEngine::render(std::string_view data, const Design& design) {
  auto drawing = drawCode(data, design, size_);
  if (!drawing) return drawing.error();
  auto shared = std::make_shared<const Drawing>(std::move(drawing).value());
  svg_ = writeSvg(*shared);
  drawing_ = std::move(shared);
  return Done{};
}

}  // namespace lumora::core
