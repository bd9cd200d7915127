// The game's other sources: stage maps, spawn lists, the title picture, and the stand-in
// tunes and sound bank used until the real ones exist.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/picsrc.h"
#include "tools/planar.h"

namespace datac {

constexpr int kStages = 8;
constexpr int kMapRows = 136;
constexpr int kMapCols = 20;

// "stages.stg": 8 maps of 136 rows by 20 tile codes, row 0 (the top, where a stage ends) first.
std::vector<uint8_t> compileStages(const std::string& file, std::string_view text);

// "monsters.stg": per stage a count and the spawn records (type, delay, power).
std::vector<uint8_t> compileMonsters(const std::string& file, std::string_view text);
// The spawn type numbers by their console names (1 sphere ... 17 ghost).
int spawnTypeByName(std::string_view name);

// The title picture: an indexed PNG in the 16 colours plus the colours its source defines.
std::vector<uint8_t> compileTitle(const std::string& file, std::string_view text);

// Stand-in audio: ".psgf" tunes and a "VORN.SND" bank, member name to file contents.
std::map<std::string, std::vector<uint8_t>> compilePlaceholderAudio(const std::string& file,
                                                                    std::string_view text);

// Writes pictures [first, first + count) of a bank as a new source, colours passed through
// `map` (16 characters: the new colour of index 0, 1, ...), numbered from `newFirst`. The
// offsets in `skip` (relative to first) are left out for hand-drawn replacements.
std::string recolourSource(const Bank& bank, int first, int count, int newFirst, std::string_view map,
                           const std::vector<int>& skip, const std::string& header);

// Helpers shared by the text readers.
std::vector<std::string_view> splitLines(std::string_view text);
std::vector<std::string_view> splitWords(std::string_view line);
std::string_view stripComment(std::string_view line);
long parseNumber(const std::string& file, int line, std::string_view word, long lo, long hi, const char* what);

}  // namespace datac
