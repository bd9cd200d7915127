/*
 * Draws into RGB pixel buffers and turns pixel data into PNG through libpng. A contact sheet is
 * laid out as a grid of cells, and its labels and pixels all end in Image::put, which does the
 * clipping. Both PNG writers share encodePng, which collects the encoded bytes in a vector and
 * takes a callback for the header fields that differ. The RGB writer then saves those bytes to a
 * file, while the indexed one leaves them with its caller. Failures are thrown as
 * std::runtime_error.
 */
#include "tools/image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace datac {

// The cast applies to the first factor, so the whole product is computed in size_t and not in int.
Image::Image(int w, int h, Rgb fill) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = fill.r;
    rgb[i + 1] = fill.g;
    rgb[i + 2] = fill.b;
  }
}

// Points outside the image are ignored, which lets the other drawing code skip bounds checks. In
// an image 10 wide, (2, 1) lands at byte (10 + 2) * 3 = 36.
void Image::put(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

// Clipping is left to put, and a width or height of zero or less draws nothing.
void Image::fillRect(int x, int y, int w, int h, Rgb c) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) put(x + i, y + j, c);
}

namespace {

// Owns the two libpng structs, so they are released on normal return and when encodePng throws.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngWriter() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) throw std::runtime_error("png: out of memory");
    info = png_create_info_struct(png);
    if (!info) {
      // A destructor doesn't run for an object whose constructor throws, so the first struct has
      // to be freed by hand.
      png_destroy_write_struct(&png, nullptr);
      throw std::runtime_error("png: out of memory");
    }
  }
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// The io pointer is the output vector that encodePng registered with png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t len) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + len);
}
// With a null flush callback libpng would fall back to its stdio one, which treats the io pointer
// as a FILE*. Here that pointer is a vector, so an empty function is needed.
void flushNothing(png_structp) {}

// Writes rows through libpng into a byte vector; `setup` sets the header fields.
template <typename Setup>
void encodePng(std::vector<uint8_t>* out, int height, size_t rowBytes, const uint8_t* pixels, Setup setup) {
  PngWriter w;
  // libpng reports errors by jumping back to this point. It must be set before the calls below,
  // and after `w` is built, so that the throw also runs the destructor of `w`.
  if (setjmp(png_jmpbuf(w.png))) throw std::runtime_error("png: encoding failed");
  png_set_write_fn(w.png, out, appendBytes, flushNothing);
  // The header has to be set before png_write_info, which writes it out.
  setup(w.png, w.info);
  // Fixed settings keep the archive identical from build to build.
  png_set_compression_level(w.png, 9);
  png_write_info(w.png, w.info);
  for (int y = 0; y < height; ++y) {
    png_write_row(w.png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * rowBytes));
  }
  png_write_end(w.png, nullptr);
}

}  // namespace

void writeRgbPng(const std::filesystem::path& path, const Image& img) {
  std::vector<uint8_t> bytes;
  encodePng(&bytes, img.height, static_cast<size_t>(img.width) * 3, img.rgb.data(),
            [&](png_structp png, png_infop info) {
              png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                           PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            });
  // The file is opened only once encoding has succeeded, so a failed encode leaves an existing
  // file alone. The unique_ptr closes it on the throw below too.
  std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(path.string().c_str(), "wb"), fclose);
  if (!f) throw std::runtime_error(path.string() + ": can't create file");
  if (fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
    throw std::runtime_error(path.string() + ": write error");
  }
}

void writeIndexedPng(std::vector<uint8_t>* out, int width, int height, const std::vector<uint8_t>& indices,
                     const std::vector<Rgb>& palette) {
  // Indices are 8 bits, so at most 256 colours can be addressed.
  if (palette.empty() || palette.size() > 256) throw std::runtime_error("png: bad palette size");
  std::vector<png_color> pal;
  for (const Rgb& c : palette) pal.push_back(png_color{c.r, c.g, c.b});
  encodePng(out, height, static_cast<size_t>(width), indices.data(), [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
  });
}

namespace {
// 3x5 digits for the sheet labels, one row per 3-bit value, top row first.
const uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
}  // namespace

// Each digit takes three dots and a gap, less the gap after the last: 256 at scale 2 is 3 * 4 * 2
// - 2 = 22 pixels.
int numberWidth(int n, int scale) {
  const int digits = static_cast<int>(std::to_string(n).size());
  return digits * 4 * scale - scale;
}

// `n` must not be negative, since the digit table has no entry for a minus sign.
void drawNumber(Image& img, int x, int y, int n, int scale, Rgb c) {
  const std::string s = std::to_string(n);
  for (char ch : s) {
    // In each row value, 4 is the left dot and 1 the right. The top row of "4" is 5, so its outer
    // dots are lit.
    const uint8_t* d = kDigits[ch - '0'];
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (d[row] & (4 >> col)) img.fillRect(x + col * scale, y + row * scale, scale, scale, c);
    x += 4 * scale;
  }
}

Image contactSheet(const Bank& bank, int zoom) {
  const Geometry& g = bank.geometry;
  const int n = static_cast<int>(bank.pictures.size());
  // The cell fits the wider of picture and label, and measuring `n` covers every index below it. A
  // bank of 16-pixel pictures holding 256 at zoom 4 gets max(64, 22) + 8 = 72, so 22 columns would
  // fit and the sheet uses 16.
  const int cellW = std::max(g.width * zoom, numberWidth(n, 2)) + 8;
  const int labelH = 14;
  const int cellH = g.height * zoom + labelH + 6;
  int cols = std::max(1, 1600 / cellW);
  // Rows of 16 (or 8) make indices easy to count on a sheet.
  if (cols >= 16) cols = 16;
  else if (cols >= 8) cols = 8;
  // A small bank gets a narrower sheet. The inner max keeps the column count at 1 for an empty
  // bank, so the division below is valid.
  cols = std::min(cols, std::max(1, n));
  const int rows = (n + cols - 1) / cols;
  const Rgb bg{36, 36, 48};
  Image img(cols * cellW + 4, rows * cellH + 4, bg);
  const Rgb checkA{255, 0, 255}, checkB{110, 0, 110};
  for (int i = 0; i < n; ++i) {
    const int cx = 4 + (i % cols) * cellW;
    const int cy = 4 + (i / cols) * cellH;
    const Picture& pic = bank.pictures[static_cast<size_t>(i)];
    // Pictures that no source supplied get a dimmer label.
    drawNumber(img, cx, cy + 2, i, 2, pic.given ? Rgb{240, 240, 240} : Rgb{120, 120, 130});
    const int py = cy + labelH;
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        const int8_t p = pic.pixels[static_cast<size_t>(y * g.width + x)];
        if (p >= 0) {
          img.fillRect(cx + x * zoom, py + y * zoom, zoom, zoom, paletteColour(p));
        } else {
          // A checker finer than the picture's pixels, so it never reads as part of the art.
          const int half = std::max(1, zoom / 2);
          // At zoom 4, half is 2 and each transparent pixel becomes four 2x2 squares. At zoom 1 a
          // single dot is left, in checkA.
          for (int j = 0; j < zoom; ++j)
            for (int k = 0; k < zoom; ++k)
              img.put(cx + x * zoom + k, py + y * zoom + j, ((j / half + k / half) & 1) ? checkB : checkA);
        }
      }
    }
  }
  return img;
}

}  // namespace datac
