// scorec: compiles a text score into a ".psgf" tune.
//
//   scorec IN.score OUT.psgf              compile
//   scorec --mute BC IN.score OUT.psgf    compile with channels B and C silent
//   scorec --notes A 8 IN.score           list the first 8 notes of channel A
//                                         (start frame, end frame, pitch in Hz)
//   scorec --info IN.score                frame count and length in seconds
#include "tools/score/diag.h"
#include "tools/score/score.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage() {
  std::fprintf(stderr, "usage: scorec [--mute CHANNELS] IN.score OUT.psgf\n"
                       "       scorec --notes CHANNEL COUNT IN.score\n"
                       "       scorec --info IN.score\n");
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  score::CompileOptions opt;
  int notesChannel = -1, notesCount = 0;
  bool info = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    if (!std::strcmp(argv[i], "--mute") && i + 1 < argc) {
      for (const char *c = argv[++i]; *c; ++c) {
        if (*c < 'A' || *c > 'C') return usage();
        opt.mute[*c - 'A'] = true;
      }
    } else if (!std::strcmp(argv[i], "--notes") && i + 2 < argc) {
      const char *c = argv[++i];
      if (std::strlen(c) != 1 || c[0] < 'A' || c[0] > 'C') return usage();
      notesChannel = c[0] - 'A';
      notesCount = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--info")) {
      info = true;
    } else {
      return usage();
    }
  }
  bool compile = notesChannel < 0 && !info;
  if (argc - i != (compile ? 2 : 1)) return usage();

  try {
    const std::string in = argv[i];
    score::Score sc = score::parseScore(score::readTextFile(in), in);
    if (info) {
      std::printf("frames %d seconds %.3f\n", sc.lengthFrames, sc.lengthFrames / 60.0);
      return 0;
    }
    if (notesChannel >= 0) {
      int shown = 0;
      for (const score::Note &n : sc.channels[notesChannel]) {
        if (shown++ >= notesCount) break;
        const score::Instrument &ins = sc.instruments[n.instrument];
        // The tempered pitch of the written note, not the chip period it was rounded to, so
        // that a listener can hold the rendering against the score itself.
        const int midi = (ins.fixed >= 0 ? ins.fixed : n.midi) + ins.pitch;
        std::printf("%d %d %.3f\n", n.start, n.end, 440.0 * std::pow(2.0, (midi - 69) / 12.0));
      }
      return 0;
    }
    std::vector<score::Frame> frames = score::compileScore(sc, opt);
    score::writeBinaryFile(argv[i + 1], score::encodePsgf(frames));
    return 0;
  } catch (const score::SourceError &e) {
    std::fprintf(stderr, "%s:%d: error: %s\n", e.file().c_str(), e.line(), e.message().c_str());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "scorec: error: %s\n", e.what());
  }
  return 1;
}
