/*
 * Packs pictures into atlases and keeps a map from name to the place of each. A picture is offered
 * to the atlases in creation order; the first with room copies its pixels in, and a new atlas is
 * opened when none has. The place that comes back is then registered as an item, with texture
 * coordinates worked out from the size of its own atlas. The atlas list, the item map and the
 * console variables are shared globals, and items point straight into the atlas list.
 */
#include "game/tatlas/tatlas.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "qz/cmdcon/cmdcon.h"
#include "qz/common/fatal.h"

namespace brindle {

std::deque<TexAtlas> atlases;
std::map<std::string, AtlasItem, std::less<>> atlasItems;
uint32_t atlasW = 1024;
uint32_t atlasH = 1024;
bool dbgAtlasRect = false;

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kAlphaHalf = 0x80000000u;
constexpr uint32_t kFrameTop = 0x000000FFu;     // red
constexpr uint32_t kFrameBottom = 0x0000FFFFu;  // yellow
constexpr uint32_t kFrameLeft = 0x00FF0000u;    // blue
constexpr uint32_t kFrameRight = 0x0000FF00u;   // green

// Storing and finding both cut the name here, so a name of 200 characters is still found. The
// result is a view into the caller's text.
std::string_view cutName(std::string_view name) { return name.substr(0, std::min(name.size(), kAtlasNameMax)); }

// Prefix and index as one name; the prefix limit keeps the pair inside the old fixed buffer.
std::string indexedName(std::string_view prefix, uint32_t index) {
  if (prefix.size() > kAtlasPrefixMax) throw std::runtime_error("prefix too long");
  // The largest index, 4294967295, has ten digits, so it fits with its terminator.
  char num[16];
  std::snprintf(num, sizeof num, "%u", index);
  std::string name(prefix);
  name += num;
  return name;
}

long long area(const Rect &r) { return static_cast<long long>(r.w) * r.h; }

}  // namespace

TexAtlas::TexAtlas(int awdt, int ahgt) {
  QZ_ASSERT(awdt > 0 && ahgt > 0, "(awdt > 0 && ahgt > 0) is false");
  width = awdt;
  height = ahgt;
  pixels.assign(static_cast<size_t>(awdt) * static_cast<size_t>(ahgt), kOpaqueBlack);
  freeRects.push_back(Rect{0, 0, awdt, ahgt});
}

// One pass remembers the best candidate of each kind, and an exact fit ends it at once. A
// rectangle sharing one side with the picture beats a smaller one sharing none, because it leaves
// a single remainder instead of two.
int TexAtlas::findFit(int w, int h) const {
  int sameWidth = -1, sameHeight = -1, smallest = -1;
  for (size_t i = 0; i < freeRects.size(); ++i) {
    const Rect &f = freeRects[i];
    if (f.w < w || f.h < h) continue;
    const int idx = static_cast<int>(i);
    if (f.w == w && f.h == h) return idx;
    if (f.w == w) {
      if (sameWidth < 0 || f.h > freeRects[static_cast<size_t>(sameWidth)].h) sameWidth = idx;
    } else if (f.h == h) {
      if (sameHeight < 0 || f.w > freeRects[static_cast<size_t>(sameHeight)].w) sameHeight = idx;
    } else if (smallest < 0 || area(f) < area(freeRects[static_cast<size_t>(smallest)])) {
      smallest = idx;
    }
  }
  if (sameWidth >= 0 && sameHeight >= 0) {
    // On equal areas the same height wins: for a 10x10 picture, 10x40 and 40x10 both cover 400.
    return area(freeRects[static_cast<size_t>(sameWidth)]) > area(freeRects[static_cast<size_t>(sameHeight)])
               ? sameWidth
               : sameHeight;
  }
  if (sameWidth >= 0) return sameWidth;
  if (sameHeight >= 0) return sameHeight;
  return smallest;
}

// The picture goes to the top left corner of the chosen free rectangle, and what remains of that
// rectangle returns to the list as at most two pieces that don't overlap.
Rect TexAtlas::insert(std::span<const uint32_t> src, int xwidth, int xheight) {
  QZ_ASSERT(xwidth > 0 && xheight > 0, "(xwidth > 0 && xheight > 0) is false");
  if (width < xwidth || height < xheight) return Rect{};
  const int i = findFit(xwidth, xheight);
  if (i < 0) return Rect{};
  const size_t fi = static_cast<size_t>(i);
  Rect f = freeRects[fi];
  const Rect r{f.x, f.y, xwidth, xheight};

  if (f.w == xwidth && f.h == xheight) {
    freeRects.erase(freeRects.begin() + i);
  } else if (f.w == xwidth) {
    freeRects[fi] = Rect{f.x, f.y + xheight, f.w, f.h - xheight};
  } else if (f.h == xheight) {
    freeRects[fi] = Rect{f.x + xwidth, f.y, f.w - xwidth, f.h};
  } else if (f.w - xwidth > f.h - xheight) {
    // The piece below is only as wide as the picture, and the piece to the right keeps the full
    // height: 10x10 out of 50x20 leaves 10x10 below and 40x20 beside it.
    freeRects[fi] = Rect{f.x, f.y + xheight, xwidth, f.h - xheight};
    freeRects.push_back(Rect{f.x + xwidth, f.y, f.w - xwidth, f.h});
  } else {
    // Here the piece below keeps the full width: 16x16 out of 1024x1024 leaves 1008x16 beside it
    // and 1024x1008 below.
    freeRects[fi] = Rect{f.x + xwidth, f.y, f.w - xwidth, xheight};
    freeRects.push_back(Rect{f.x, f.y + xheight, f.w, f.h - xheight});
  }

  const size_t w = static_cast<size_t>(xwidth);
  for (size_t row = 0; row < static_cast<size_t>(xheight); ++row) {
    const size_t from = row * w;
    if (from >= src.size()) break;
    // The last row may be cut short: four words for a picture three wide give row 1 a single
    // pixel.
    const size_t n = std::min(w, src.size() - from);
    uint32_t *dst = pixels.data() + (static_cast<size_t>(r.y) + row) * static_cast<size_t>(width) +
                    static_cast<size_t>(r.x);
    std::copy_n(src.data() + from, n, dst);
  }

  // The frame comes after the copy, so it replaces the picture's own border pixels.
  if (dbgAtlasRect) drawFrame4(r.x, r.y, r.w, r.h, kFrameTop, kFrameBottom, kFrameLeft, kFrameRight);
  return r;
}

FRect TexAtlas::uvRect(const Rect &r) const {
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  return FRect{static_cast<float>(r.x) / fw, static_cast<float>(r.y) / fh, static_cast<float>(r.x + r.w) / fw,
               static_cast<float>(r.y + r.h) / fh};
}

void TexAtlas::putPixel(int x, int y, uint32_t c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = c | kAlphaHalf;
}

void TexAtlas::drawFrame(int x, int y, int w, int h, uint32_t c) { drawFrame4(x, y, w, h, c, c, c, c); }

// The corners belong to the top and bottom rows, and the side columns run between them. With h of
// 1 both rows coincide and the bottom colour stays.
void TexAtlas::drawFrame4(int x, int y, int w, int h, uint32_t top, uint32_t bottom, uint32_t left,
                          uint32_t right) {
  for (int i = 0; i < w; ++i) {
    putPixel(x + i, y, top);
    putPixel(x + i, y + h - 1, bottom);
  }
  for (int j = y + 1; j <= y + h - 2; ++j) {
    putPixel(x, j, left);
    putPixel(x + w - 1, j, right);
  }
}

// Coordinates count from the picture's corner. The check is against the picture, not the atlas, so
// a neighbour's pixels can't be reached.
uint32_t AtlasItem::getPixel(int x, int y) const {
  if (!atlas || x < 0 || y < 0 || x >= rect.w || y >= rect.h) return 0;
  return atlas->pixels[static_cast<size_t>(rect.y + y) * static_cast<size_t>(atlas->width) +
                       static_cast<size_t>(rect.x + x)];
}

void AtlasItem::putPixel(int x, int y, uint32_t c) {
  if (!atlas || x < 0 || y < 0 || x >= rect.w || y >= rect.h) return;
  atlas->pixels[static_cast<size_t>(rect.y + y) * static_cast<size_t>(atlas->width) +
                static_cast<size_t>(rect.x + x)] = c;
}

void AtlasItem::updateTexture() {
  if (atlas) atlas->updateTexture();
}

void registerAtlasItem(const Rect &r, int atlasIndex, std::string_view name) {
  QZ_ASSERT(atlasIndex >= 0 && static_cast<size_t>(atlasIndex) < atlases.size(), "wtf?!");
  TexAtlas &a = atlases[static_cast<size_t>(atlasIndex)];
  const std::string_view n = cutName(name);
  AtlasItem item;
  item.atlasIndex = atlasIndex;
  item.atlas = &a;
  item.rect = r;
  item.uv = a.uvRect(r);
  item.name = std::string(n);
  auto it = atlasItems.find(n);
  if (it != atlasItems.end()) {
    // Assigning into the existing entry keeps pointers from findAtlasItem valid; they then show
    // the new place.
    it->second = std::move(item);
  } else {
    atlasItems.emplace(std::string(n), std::move(item));
  }
}

void addAtlasImage(std::string_view name, std::span<const uint32_t> pixels, int w, int h) {
  if (name.empty()) return;
  name = cutName(name);
  if (w < 1 || h < 1 || static_cast<uint32_t>(w) > kAtlasImageMax || static_cast<uint32_t>(h) > kAtlasImageMax)
    throw std::runtime_error("invalid texture size");
  for (size_t i = 0; i < atlases.size(); ++i) {
    const Rect r = atlases[i].insert(pixels, w, h);
    // The empty rectangle has a width of 0, so it counts as no room.
    if (r.valid()) {
      registerAtlasItem(r, static_cast<int>(i), name);
      return;
    }
  }
  // Taking the larger of each pair guarantees that the picture fits the empty atlas, on which the
  // assertion below relies.
  const int aw = static_cast<int>(std::max(static_cast<uint32_t>(w), atlasW));
  const int ah = static_cast<int>(std::max(static_cast<uint32_t>(h), atlasH));
  TexAtlas &a = atlases.emplace_back(aw, ah);
  const Rect r = a.insert(pixels, w, h);
  QZ_ASSERT(r.valid(), "wtf?!");
  registerAtlasItem(r, static_cast<int>(atlases.size() - 1), name);
}

void addAtlasImageIndexed(std::string_view prefix, uint32_t index, std::span<const uint32_t> pixels, int w,
                          int h) {
  // The joined name is cut to 128 characters further on, so the index tells pictures apart only
  // while its digits lie within that length.
  addAtlasImage(indexedName(prefix, index), pixels, w, h);
}

AtlasItem *findAtlasItem(std::string_view name) {
  if (name.empty()) return nullptr;
  auto it = atlasItems.find(cutName(name));
  return it == atlasItems.end() ? nullptr : &it->second;
}

AtlasItem *findAtlasItemIndexed(std::string_view prefix, uint32_t index) {
  return findAtlasItem(indexedName(prefix, index));
}

void atlasStartup() {
  // Atlases read these sizes when they are created, so a change leaves the existing ones as they
  // are.
  qz::conRegVar(atlasW, 256u, 4096u, "r_atlas_width", "texture atlas width");
  qz::conRegVar(atlasH, 256u, 4096u, "r_atlas_height", "texture atlas height");
  qz::conRegVar(dbgAtlasRect, "dbg_atlas_rect", "draw bounding rectangle on each texture in atlas");
  qz::conRegFunc(atlasSavePngs, "dbg_save_atlases", "save atlases to PNG images");
}

namespace detail {
// Pointers got from findAtlasItem end here, along with the atlases they lead to.
void atlasResetForTests() {
  atlasItems.clear();
  atlases.clear();
}
}  // namespace detail

}  // namespace brindle
