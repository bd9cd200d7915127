// RGB images for the contact sheets and the PNG files the build writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/picsrc.h"
#include "tools/planar.h"

namespace datac {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes per pixel, row-major

  Image() = default;
  Image(int w, int h, Rgb fill);
  void put(int x, int y, Rgb c);
  void fillRect(int x, int y, int w, int h, Rgb c);
};

void writeRgbPng(const std::filesystem::path& path, const Image& img);
// An indexed-colour PNG: one palette index per pixel, 8 bits deep.
void writeIndexedPng(std::vector<uint8_t>* out, int width, int height, const std::vector<uint8_t>& indices,
                     const std::vector<Rgb>& palette);

// Draws a decimal number with the sheet's own 3x5 digits, each digit cell `scale` pixels a dot.
void drawNumber(Image& img, int x, int y, int n, int scale, Rgb c);
int numberWidth(int n, int scale);

// Every picture of the bank at `zoom` times, with its index above it; transparent pixels show as
// a magenta checker so masks are visible.
Image contactSheet(const Bank& bank, int zoom);

}  // namespace datac
