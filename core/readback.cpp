#include "core/readback.h"

// Text results as UTF-8 (we read the raw bytes anyway).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <vector>

#include "core/image_decoder.h"
#include "core/text.h"

namespace lumora::core {
namespace {

std::optional<std::string> readFrom(const ZXing::ImageView& view) {
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  const ZXing::Result result = ZXing::ReadBarcode(view, hints);
  if (!result.isValid()) return std::nullopt;
  const ZXing::ByteArray& bytes = result.bytes();
  return sanitizeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

ValidationResult failedVerdict(std::string_view reason) {
  ValidationResult verdict;
  verdict.ok = false;
  verdict.message = std::string(kReadBackFailedPrefix) + std::string(reason);
  return verdict;
}

std::optional<std::string> readQrCode(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0) return std::nullopt;
  if (auto text = readFrom({image.pixels.data(), image.width, image.height, ZXing::ImageFormat::RGBX})) return text;
  // The packaged decoder cannot invert by itself: read the inverted luminance.
  const size_t count = static_cast<size_t>(image.width) * image.height;
  std::vector<uint8_t> inverted(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &image.pixels[i * 4];
    inverted[i] = static_cast<uint8_t>(255 - ZXing::RGBToLum(p[0], p[1], p[2]));
  }
  return readFrom({inverted.data(), image.width, image.height, ZXing::ImageFormat::Lum});
}

ValidationResult checkImage(std::string_view imageBytes, std::string_view expected) {
  const auto header = readImageHeader(imageBytes);
  std::optional<RgbaImage> image;
  if (header) image = decodeImage(imageBytes, header->width, header->height);
  if (!image) return failedVerdict(kCheckImageUnreadable);
  ValidationResult verdict;
  verdict.raw = readQrCode(*image).value_or("");
  verdict.ok = *verdict.raw == expected;
  verdict.message = std::string(*verdict.ok ? kReadBackEqual : kReadBackDiffers);
  return verdict;
}

}  // namespace lumora::core
