// sfxbank: renders effect recipes into the game's sound bank.
//
//   sfxbank OUT.SND RECIPE...        one bank entry per recipe, in the order given
//   sfxbank --wav OUT.wav RECIPE     one effect as a 6100 Hz WAV file, to listen to
#include "tools/score/diag.h"
#include "tools/score/recipe.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string wavImage(const std::vector<int8_t> &s) {
  std::string out;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const uint32_t n = static_cast<uint32_t>(s.size()) * 2;
  out += "RIFF";
  put(36 + n, 4);
  out += "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(score::kBankRate, 4);
  put(score::kBankRate * 2, 4);
  put(2, 2);
  put(16, 2);
  out += "data";
  put(n, 4);
  for (int8_t v : s) put(static_cast<uint16_t>(static_cast<int16_t>(v * 256)), 2);
  return out;
}

} // namespace

int main(int argc, char **argv) {
  try {
    if (argc == 4 && !std::strcmp(argv[1], "--wav")) {
      score::Recipe r = score::parseRecipe(score::readTextFile(argv[3]), argv[3]);
      score::writeBinaryFile(argv[2], wavImage(score::renderRecipe(r)));
      return 0;
    }
    if (argc < 3 || argv[1][0] == '-') {
      std::fprintf(stderr, "usage: sfxbank OUT.SND RECIPE...\n       sfxbank --wav OUT.wav RECIPE\n");
      return 2;
    }
    std::vector<std::vector<int8_t>> entries;
    for (int i = 2; i < argc; ++i) entries.push_back(score::renderRecipe(score::parseRecipe(score::readTextFile(argv[i]), argv[i])));
    score::writeBinaryFile(argv[1], score::encodeBank(entries));
    return 0;
  } catch (const score::SourceError &e) {
    std::fprintf(stderr, "%s:%d: error: %s\n", e.file().c_str(), e.line(), e.message().c_str());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "sfxbank: error: %s\n", e.what());
  }
  return 1;
}
