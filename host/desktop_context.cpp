#include "host/desktop_context.h"

#include <stdexcept>

#include "app/interface/stored_documents.h"
#include "core/image_scaling.h"
#include "core/png_codec.h"

namespace lumora::host {
namespace {

// The host interface of the page. It talks to the program over the web view's
// own message channel, which the page's content policy (connect-src 'none')
// does not govern.
constexpr const char* kHostScript = R"JS((() => {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lumora;
  if (!channel) return;
  const invoke = (cmd, args) => channel.postMessage({ cmd, args: JSON.stringify(args === undefined ? {} : args) })
    .then((reply) => (reply === undefined || reply === null || reply === '' ? null : JSON.parse(reply)));
  Object.defineProperty(window, '__LUMORA_HOST__', {
    value: Object.freeze({
      invoke,
      saveDialog: (options) => invoke('host_save_dialog', options),
      writeFile: (path, data) => invoke('host_write_file', { path, data }),
      saveArtifact: (id) => invoke('host_save_artifact', { id }),
    }),
  });
})();)JS";

}  // namespace

DesktopContext buildDesktopContext() {
  DesktopContext context;
  auto icon = app::lookUpDocument("/assets/lumora-qr-icon.png");
  if (!icon) throw std::runtime_error("the product icon is missing");
  auto decoded = core::decodePng(*icon);
  if (!decoded) throw std::runtime_error("the product icon does not decode");
  core::RgbaImage small(context.iconSize, context.iconSize);
  core::drawImageScaled(small, *decoded, 0, 0, context.iconSize, context.iconSize);
  context.iconPixels = std::move(small.pixels);
  context.hostScript = kHostScript;
  context.notices = app::lookUpDocument("/THIRD_PARTY_NOTICES.md").value_or("");
  return context;
}

}  // namespace lumora::host
