#include "core/png_codec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lumora::core {
namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";

void appendBigEndian(std::string& out, uint32_t value) {
  out += static_cast<char>(value >> 24);
  out += static_cast<char>(value >> 16);
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value);
}

void appendChunk(std::string& out, std::string_view type, std::string_view data) {
  appendBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out += type;
  out += data;
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
  appendBigEndian(out, static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(out.size() - start))));
}

int bytesPerPixel(PngColourType type) {
  switch (type) {
    case PngColourType::Grey:
    case PngColourType::Palette: return 1;
    case PngColourType::Rgb: return 3;
    case PngColourType::Rgba: return 4;
  }
  return 4;
}

uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The prediction of the five row filters of the format (none, sub, up,
// average, paeth) from the left, upper and upper-left bytes.
inline uint8_t predict(int filter, uint8_t left, uint8_t up, uint8_t upLeft) {
  switch (filter) {
    case 1: return left;
    case 2: return up;
    case 3: return static_cast<uint8_t>((left + up) / 2);
    case 4: return paeth(left, up, upLeft);
    default: return 0;
  }
}

// `prev` is the unfiltered row above (zeros for the first row). With `out`
// null only the cost is computed: the usual heuristic, the sum of absolute
// values of the filtered bytes read as signed, which compresses best when smallest.
uint64_t filterRow(int filter, const uint8_t* row, const uint8_t* prev, size_t length, int bpp, uint8_t* out) {
  uint64_t cost = 0;
  for (size_t i = 0; i < length; ++i) {
    const bool first = i < static_cast<size_t>(bpp);
    const uint8_t value =
        static_cast<uint8_t>(row[i] - predict(filter, first ? 0 : row[i - bpp], prev[i], first ? 0 : prev[i - bpp]));
    if (out != nullptr) {
      out[i] = value;
    } else {
      cost += static_cast<uint64_t>(std::abs(static_cast<int8_t>(value)));
    }
  }
  return cost;
}

// Every row prefixed by its filter byte, the filter chosen per row.
std::string filteredRows(const PngPixels& pixels) {
  const int bpp = bytesPerPixel(pixels.type);
  const size_t length = static_cast<size_t>(pixels.width) * bpp;
  std::string out(static_cast<size_t>(pixels.height) * (length + 1), '\0');
  const std::vector<uint8_t> zeros(length, 0);
  for (int y = 0; y < pixels.height; ++y) {
    const uint8_t* row = pixels.data + static_cast<size_t>(y) * length;
    const uint8_t* prev = y == 0 ? zeros.data() : row - length;
    auto* target = reinterpret_cast<uint8_t*>(out.data()) + static_cast<size_t>(y) * (length + 1);
    // A row equal to the one above filters to zeros with "up".
    int best = 2;
    if (y == 0 || std::memcmp(row, prev, length) != 0) {
      uint64_t lowest = UINT64_MAX;
      for (int filter = 0; filter <= 4; ++filter) {
        const uint64_t cost = filterRow(filter, row, prev, length, bpp, nullptr);
        if (cost < lowest) {
          lowest = cost;
          best = filter;
        }
      }
    }
    target[0] = static_cast<uint8_t>(best);
    filterRow(best, row, prev, length, bpp, target + 1);
  }
  return out;
}

std::optional<std::string> deflateAll(std::string_view input, PngCompression compression) {
  z_stream stream{};
  const bool fast = compression == PngCompression::Fast;
  if (deflateInit2(&stream, fast ? 1 : 9, Z_DEFLATED, 15, 9, fast ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(input.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> encodePng(const PngPixels& pixels, PngCompression compression) {
  if (pixels.width <= 0 || pixels.height <= 0 || pixels.data == nullptr) return std::nullopt;
  const bool palette = pixels.type == PngColourType::Palette;
  if (palette && (pixels.palette.empty() || pixels.palette.size() > 256)) return std::nullopt;
  // zlib takes at most 4 GiB at once; far beyond any drawing or logo.
  if (static_cast<uint64_t>(pixels.width) * pixels.height * 4 >= (uint64_t{1} << 31)) return std::nullopt;

  auto compressed = deflateAll(filteredRows(pixels), compression);
  if (!compressed) return std::nullopt;

  std::string out(kSignature);
  std::string header;
  appendBigEndian(header, static_cast<uint32_t>(pixels.width));
  appendBigEndian(header, static_cast<uint32_t>(pixels.height));
  header += static_cast<char>(8);  // bits per sample
  header += static_cast<char>(pixels.type);
  header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
  appendChunk(out, "IHDR", header);
  if (palette) {
    std::string entries;
    for (const auto& colour : pixels.palette) entries.append(reinterpret_cast<const char*>(colour.data()), 3);
    appendChunk(out, "PLTE", entries);
  }
  appendChunk(out, "IDAT", *compressed);
  appendChunk(out, "IEND", {});
  return out;
}

std::optional<std::string> encodePng(const RgbaImage& image, PngCompression compression) {
  const size_t count = static_cast<size_t>(image.width) * image.height;
  bool opaque = true;
  for (size_t i = 0; i < count && opaque; ++i) opaque = image.pixels[i * 4 + 3] == 255;
  if (!opaque) return encodePng(PngPixels{image.width, image.height, PngColourType::Rgba, image.pixels.data(), {}},
                                compression);
  std::vector<uint8_t> rgb(count * 3);
  for (size_t i = 0; i < count; ++i) std::memcpy(&rgb[i * 3], &image.pixels[i * 4], 3);
  return encodePng(PngPixels{image.width, image.height, PngColourType::Rgb, rgb.data(), {}}, compression);
}

bool isPng(std::string_view bytes) { return bytes.substr(0, kSignature.size()) == kSignature; }

std::optional<PngSize> pngSize(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  png_image_free(&image);
  return PngSize{image.width, image.height};
}

std::optional<RgbaImage> decodePng(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  if (!withinPixelLimit(image.width, image.height)) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

}  // namespace lumora::core
