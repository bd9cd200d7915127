#pragma once
// The texture atlas: every picture of the game is packed into one of a few large RGBA
// textures and found again by name, usually a prefix and a decimal index ("tile_17"). Pictures
// are added at the window's first show and then only read, except the title picture, whose
// pixels change every tick and whose atlas is uploaded again.
//
// Pixel words: red in bits 0..7, green 8..15, blue 16..23, alpha 24..31, so that the bytes in
// memory read red, green, blue, alpha on the little-endian machines the game runs on.

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool valid() const { return x >= 0 && y >= 0 && w >= 1 && h >= 1; }
  bool operator==(const Rect &) const = default;
};

// Texture coordinates of a rectangle's left, top, right and bottom edges.
struct FRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const FRect &) const = default;
};

class TexAtlas {
public:
  std::vector<uint32_t> pixels;  // width * height words, row 0 at the top
  std::vector<Rect> freeRects;
  int width = 0, height = 0;
  unsigned texid = 0;  // GL texture name; 0 before the upload

  // All opaque black, one free rectangle over the whole atlas. Both sizes must be above 0.
  TexAtlas(int awdt, int ahgt);
  TexAtlas(const TexAtlas &) = delete;
  TexAtlas &operator=(const TexAtlas &) = delete;

  // Index into freeRects of the place for a w by h picture, -1 when none is big enough.
  int findFit(int w, int h) const;
  // Places a picture (rows of xwidth words; a short array leaves the rest of the place as it
  // was). The empty rectangle when there is no room. Both sizes must be above 0.
  Rect insert(std::span<const uint32_t> src, int xwidth, int xheight);
  FRect uvRect(const Rect &r) const;

  // These need the window's GL context to be current.
  unsigned createTexture();  // the new texture name, 0 (with a console message) on failure
  void freeTexture();
  void updateTexture();  // uploads the pixels again, creating the texture when there is none

  // Stores the word with alpha forced to at least 128; outside the atlas nothing happens.
  void putPixel(int x, int y, uint32_t c);
  void drawFrame(int x, int y, int w, int h, uint32_t c);
  void drawFrame4(int x, int y, int w, int h, uint32_t top, uint32_t bottom, uint32_t left, uint32_t right);
};

struct AtlasItem {
  unsigned texid = 0;  // its atlas's texture; 0 until uploadAtlases
  int atlasIndex = 0;
  TexAtlas *atlas = nullptr;
  Rect rect;
  FRect uv;
  std::string name;

  // The picture's pixel word at (x, y); 0 (transparent) outside the picture.
  uint32_t getPixel(int x, int y) const;
  // Writes the word as it is; outside the picture nothing happens.
  void putPixel(int x, int y, uint32_t c);
  void updateTexture();
};

constexpr size_t kAtlasNameMax = 128;
constexpr size_t kAtlasPrefixMax = 1024;
constexpr uint32_t kAtlasImageMax = 4096;

// Creation order; a deque, so that the items' references stay put as atlases are added.
extern std::deque<TexAtlas> atlases;
extern std::map<std::string, AtlasItem, std::less<>> atlasItems;
extern uint32_t atlasW;     // "r_atlas_width"
extern uint32_t atlasH;     // "r_atlas_height"
extern bool dbgAtlasRect;   // "dbg_atlas_rect"

// Registers "r_atlas_width", "r_atlas_height", "dbg_atlas_rect" and "dbg_save_atlases".
void atlasStartup();

// Adds a picture of w by h pixels under `name` (cut to 128 characters; empty: nothing added).
// Throws std::runtime_error "invalid texture size" for a side outside 1..4096.
void addAtlasImage(std::string_view name, std::span<const uint32_t> pixels, int w, int h);
// The same under prefix and decimal index. Throws "prefix too long" beyond 1024 characters.
void addAtlasImageIndexed(std::string_view prefix, uint32_t index, std::span<const uint32_t> pixels, int w, int h);
// Stores an item, replacing one of the same name.
void registerAtlasItem(const Rect &r, int atlasIndex, std::string_view name);

// Null when there is no such item.
AtlasItem *findAtlasItem(std::string_view name);
AtlasItem *findAtlasItemIndexed(std::string_view prefix, uint32_t index);

// Creates the texture of every atlas and hands the names to the items. Throws
// std::runtime_error "can't load atlas texture to GPU" when one cannot be made.
void uploadAtlases();

// "dbg_save_atlases": each atlas as "z_00.png", "z_01.png", ... in the current directory.
void atlasSavePngs();

namespace detail {
// Drops every atlas (deleting no textures) and item, for tests that start afresh.
void atlasResetForTests();
}  // namespace detail

}  // namespace brindle
