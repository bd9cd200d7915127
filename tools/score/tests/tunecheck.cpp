// tunecheck: renders the built tunes and effects with the game's player (psgrender) and
// checks what comes out.
//
//   tunecheck [OPTIONS] peak TUNE.psgf LIMIT     no sample reaches LIMIT (nor full scale)
//   tunecheck [OPTIONS] seam TUNE.psgf           two passes join without a click or a gap
//   tunecheck [OPTIONS] pitch TUNE.score COUNT   channel A's first COUNT notes sound at
//                                                the pitches the score asks for
//   tunecheck [OPTIONS] effects BANK COUNT       each of COUNT entries converts to sound
// options: --psgrender PATH  --scorec PATH  --work DIR (scratch files)
#include "tools/score/diag.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Set once by main from the options, then read by the commands.
std::string gPsgrender = "psgrender", gScorec = "scorec", gWork = ".";

// Ends the whole program with status 1. As it never returns, callers can rely on the condition
// they checked from the next line on.
[[noreturn]] void die(const std::string &msg) {
  std::fprintf(stderr, "tunecheck: %s\n", msg.c_str());
  std::exit(1);
}

// Makes one shell word of any path. Inside single quotes only the quote itself is special, so it
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string &s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void run(const std::string &cmd) {
  std::fprintf(stderr, "+ %s\n", cmd.c_str());
  // The value is the raw wait status, not the exit code. On Linux a command that exits with 1
  // shows up here as 256.
  int rc = std::system(cmd.c_str());
  if (rc != 0) die("command failed (" + std::to_string(rc) + "): " + cmd);
}

std::string capture(const std::string &cmd) {
  std::fprintf(stderr, "+ %s\n", cmd.c_str());
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) die("cannot run: " + cmd);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Output is read to its end before closing, and the status is known only now, so output from a
  // failed command is never returned.
  if (pclose(p) != 0) die("command failed: " + cmd);
  return out;
}

// Turns out/title.psgf into title. The folder is cut off first, so a dot in a folder name is not
// taken for the extension.
std::string baseName(const std::string &path) {
  size_t slash = path.find_last_of('/');
  std::string b = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = b.find_last_of('.');
  return dot == std::string::npos ? b : b.substr(0, dot);
}

struct Wav {
  int rate = 0, channels = 0;
  std::vector<double> samples; // first channel
};

// Walks the chunks of a WAV file and keeps the first channel of its 16-bit samples, unscaled. A
// file without a data chunk gives an empty sample list, which callers must handle.
Wav readWav(const std::string &path) {
  std::string d;
  try {
    d = score::readTextFile(path);
  } catch (const std::exception &e) {
    die(e.what());
  }
  // Copying with memcpy avoids unaligned reads. The bytes are taken in the host's order, which
  // matches WAV on a little-endian machine. Neither reader checks bounds, so the caller must know
  // the bytes exist.
  auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, d.data() + at, 4); return v; };
  auto u16 = [&](size_t at) { uint16_t v; std::memcpy(&v, d.data() + at, 2); return v; };
  if (d.size() < 12 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WAVE") != 0) die(path + ": not a WAV file");
  Wav w;
  int bits = 0;
  size_t pos = 12;
  while (pos + 8 <= d.size()) {
    std::string id = d.substr(pos, 4);
    uint32_t len = u32(pos + 4);
    size_t body = pos + 8;
    // A chunk that claims more than the file holds is cut to what is there, which keeps the reads
    // below inside the buffer.
    if (body + len > d.size()) len = static_cast<uint32_t>(d.size() - body);
    if (id == "fmt " && len >= 16) {
      if (u16(body) != 1) die(path + ": not PCM");
      w.channels = u16(body + 2);
      w.rate = static_cast<int>(u32(body + 4));
      bits = u16(body + 14);
    } else if (id == "data") {
      // bits is still 0 if no format chunk came first, so data ahead of its format is refused too.
      if (bits != 16 || w.channels < 1) die(path + ": expected 16-bit PCM");
      // An incomplete last frame is dropped: 10 bytes of stereo give 2 frames.
      size_t frames = len / (2 * w.channels);
      w.samples.resize(frames);
      for (size_t i = 0; i < frames; ++i) {
        int16_t v;
        std::memcpy(&v, d.data() + body + 2 * w.channels * i, 2);
        w.samples[i] = v;
      }
    }
    // RIFF chunks start at even offsets, so an odd length is followed by one padding byte.
    pos = body + len + (len & 1);
  }
  if (w.rate <= 0) die(path + ": no format chunk");
  return w;
}

// Looks at the half-open range from..to, cut at the end of the signal. An empty range gives 0.
double peakOf(const std::vector<double> &x, size_t from, size_t to) {
  double p = 0;
  for (size_t i = from; i < to && i < x.size(); ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

double rmsOf(const std::vector<double> &x, size_t from, size_t to) {
  double e = 0;
  size_t n = 0;
  for (size_t i = from; i < to && i < x.size(); ++i, ++n) e += x[i] * x[i];
  return n ? std::sqrt(e / n) : 0;
}

int cmdPeak(const std::string &psgf, double limit) {
  std::string wav = gWork + "/" + baseName(psgf) + "-peak.wav";
  run(quote(gPsgrender) + " " + quote(psgf) + " " + quote(wav));
  Wav w = readWav(wav);
  if (w.samples.empty()) die(psgf + ": rendered nothing");
  double p = peakOf(w.samples, 0, w.samples.size());
  std::printf("%s: %zu samples, peak %.0f (limit %.0f)\n", psgf.c_str(), w.samples.size(), p, limit);
  // 32767 is the largest 16-bit sample. This is tested before the limit, so a limit set above full
  // scale cannot hide clipping.
  if (p >= 32767) die(psgf + ": the music clips");
  if (p > limit) die(psgf + ": peak above the headroom limit");
  return 0;
}

int cmdSeam(const std::string &psgf) {
  std::string wav = gWork + "/" + baseName(psgf) + "-loop2.wav";
  run(quote(gPsgrender) + " --loop 2 " + quote(psgf) + " " + quote(wav));
  Wav w = readWav(wav);
  const std::vector<double> &x = w.samples;
  // This also protects the index arithmetic below: with at least a second of sound the seam lies
  // half a second or more in, so seam - side cannot wrap below zero.
  if (x.size() < static_cast<size_t>(w.rate)) die(psgf + ": two passes rendered less than a second");
  // Both passes hold the same frames, so the seam is halfway.
  const size_t seam = x.size() / 2;
  // Jumps and peaks are searched 20 ms either side of the seam, and loudness is averaged over 60
  // ms each side. At 44100 Hz that is 882 and 2646 samples.
  const size_t near = static_cast<size_t>(w.rate * 0.020);
  const size_t side = static_cast<size_t>(w.rate * 0.060);

  // The music is its own yardstick: the largest step and peak near the seam are compared with the
  // largest elsewhere, so no absolute threshold is needed.
  double stepSeam = 0, stepElse = 0, peakElse = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    double step = std::fabs(x[i] - x[i - 1]);
    // Adding near to i, instead of subtracting it from seam, keeps the unsigned arithmetic from
    // wrapping.
    bool atSeam = i + near >= seam && i <= seam + near;
    if (atSeam) stepSeam = std::max(stepSeam, step);
    else if (i > static_cast<size_t>(w.rate) / 10) { // past the first note's onset from silence
      stepElse = std::max(stepElse, step);
      peakElse = std::max(peakElse, std::fabs(x[i]));
    }
  }
  double peakSeam = peakOf(x, seam - near, seam + near);
  double before = rmsOf(x, seam - side, seam), after = rmsOf(x, seam, seam + side);
  double whole = rmsOf(x, 0, x.size());
  std::printf("%s: seam at sample %zu: step %.0f (elsewhere up to %.0f), peak %.0f (elsewhere %.0f), "
              "level %.0f before, %.0f after (whole tune %.0f)\n",
              psgf.c_str(), seam, stepSeam, stepElse, peakSeam, peakElse, before, after, whole);
  // Every test runs even after one has failed, so a single run prints all the reasons.
  bool ok = true;
  if (std::max(peakSeam, peakElse) >= 32767) ok = false, std::printf("  the second pass clips\n");
  if (stepSeam > stepElse * 1.02) ok = false, std::printf("  a jump at the seam larger than any in the music\n");
  if (peakSeam > peakElse * 1.02) ok = false, std::printf("  a peak at the seam higher than any in the music\n");
  if (before < whole * 0.15 || after < whole * 0.15) ok = false, std::printf("  the sound drops out at the seam\n");
  // A factor of 4 in level is about 12 dB, which leaves room for a quiet ending that leads into a
  // loud start.
  if (after > before * 4 || before > after * 4) ok = false, std::printf("  the level jumps at the seam\n");
  return ok ? 0 : 1;
}

// Strongest frequency of x[from, to) within 0.6..1.6 times `near`. The chip's square wave
// has only odd harmonics, all weaker than the fundamental, so inside that range the peak is
// the note itself, and a wrong note (a semitone is 6 per cent) shows as a peak elsewhere.
double measureFrequency(const std::vector<double> &x, size_t from, size_t to, int rate, double near) {
  // The range must lie inside x and hold at least two samples, as the line fit and the taper both
  // divide by zero for one. cmdPitch checks the bounds before calling.
  const size_t n = to - from;
  // Remove the mean and the straight-line drift the output's DC filter leaves after an
  // onset, then taper the ends.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i), v = x[from + i];
    sx += t, sy += v, sxx += t * t, sxy += t * v;
  }
  // Least-squares line through the samples: slope and intercept from the running sums.
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), icpt = (sy - slope * sx) / n;
  std::vector<double> y(n);
  for (size_t i = 0; i < n; ++i)
    y[i] = (x[from + i] - (icpt + slope * i)) * (0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)));
  // Power at one frequency, found by turning a unit phasor by a fixed angle per sample, which
  // needs one cos and one sin per frequency.
  auto power = [&](double f) {
    const double w = 2 * M_PI * f / rate, cr = std::cos(w), ci = -std::sin(w);
    double re = 0, im = 0, pr = 1, pi = 0;
    for (size_t i = 0; i < n; ++i) {
      re += y[i] * pr, im += y[i] * pi;
      double t = pr * cr - pi * ci;
      pi = pr * ci + pi * cr, pr = t;
    }
    return re * re + im * im;
  };
  // Starting below zero means that even silence picks a frequency, the first one tried. That is
  // 0.6 times the expected pitch, so a silent note fails the caller's tolerance.
  double best = -1, bestF = 0;
  // A coarse scan in steps of 0.2 per cent of near, then one ten times finer around the best. For
  // 440 Hz it covers 264 to 704 Hz in steps of 0.88, then 0.088.
  for (double f = near * 0.6; f <= near * 1.6; f += near * 0.002) {
    double p = power(f);
    if (p > best) best = p, bestF = f;
  }
  const double c = bestF;
  for (double f = c - near * 0.002; f <= c + near * 0.002; f += near * 0.0002) {
    double p = power(f);
    if (p > best) best = p, bestF = f;
  }
  return bestF;
}

int cmdPitch(const std::string &scorePath, int count) {
  std::string name = baseName(scorePath);
  std::string notes = capture(quote(gScorec) + " --notes A " + std::to_string(count) + " " + quote(scorePath));
  std::string psgf = gWork + "/" + name + "-melody.psgf", wav = gWork + "/" + name + "-melody.wav";
  // Only channel A may sound, or the other voices could supply the strongest frequency.
  run(quote(gScorec) + " --mute BC " + quote(scorePath) + " " + quote(psgf));
  run(quote(gPsgrender) + " " + quote(psgf) + " " + quote(wav));
  Wav w = readWav(wav);
  std::istringstream in(notes);
  int start, end, checked = 0, bad = 0;
  double expect;
  const double perFrame = w.rate / 60.0;
  while (in >> start >> end >> expect) {
    // Leaves out two frames at the start and one at the end, away from the onset and the next
    // note. At 44100 Hz a note over frames 0 to 24 is measured from sample 1470 to 16905. Notes of
    // three frames or fewer leave nothing to measure and end the run.
    size_t from = static_cast<size_t>((start + 2) * perFrame), to = static_cast<size_t>((end - 1) * perFrame);
    if (to > w.samples.size() || to <= from) die(scorePath + ": note at frame " + std::to_string(start) + " lies outside the render");
    double got = measureFrequency(w.samples, from, to, w.rate, expect);
    // One per cent is well inside the 6 per cent of a semitone, so a neighbouring note cannot
    // pass.
    bool ok = std::fabs(got - expect) <= expect * 0.01;
    std::printf("%s: note %d at frame %d: score %.1f Hz, heard %.1f Hz%s\n", name.c_str(), checked + 1, start, expect, got,
                ok ? "" : "  <-- wrong");
    bad += !ok;
    ++checked;
  }
  // Without this, a short or empty note list would count as a success.
  if (checked < count) die(scorePath + ": fewer notes in channel A than asked for");
  return bad ? 1 : 0;
}

int cmdEffects(const std::string &bank, int count) {
  int bad = 0;
  for (int i = 0; i < count; ++i) {
    std::string wav = gWork + "/sample" + std::to_string(i) + ".wav";
    run(quote(gPsgrender) + " --sample " + std::to_string(i) + " " + quote(bank) + " " + quote(wav));
    Wav w = readWav(wav);
    std::printf("entry %d: %zu samples at %d Hz, peak %.0f\n", i, w.samples.size(), w.rate, peakOf(w.samples, 0, w.samples.size()));
    // An empty entry is counted and the loop goes on, so all of them are listed. A failing
    // psgrender command ends the run at once.
    if (w.samples.empty()) {
      std::printf("  entry %d converts to nothing\n", i);
      ++bad;
    }
  }
  return bad ? 1 : 0;
}

int usage() {
  std::fprintf(stderr, "usage: tunecheck [--psgrender PATH] [--scorec PATH] [--work DIR]\n"
                       "         peak TUNE.psgf LIMIT | seam TUNE.psgf | pitch TUNE.score COUNT | effects BANK COUNT\n");
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  int i = 1;
  // Options come in pairs. One without a value ends the loop, is then taken for the command and
  // leads to the usage text. Status 2 marks wrong usage, 1 a failed check.
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (!std::strcmp(argv[i], "--psgrender")) gPsgrender = argv[i + 1];
    else if (!std::strcmp(argv[i], "--scorec")) gScorec = argv[i + 1];
    else if (!std::strcmp(argv[i], "--work")) gWork = argv[i + 1];
    else return usage();
  }
  if (i >= argc) return usage();
  std::string cmd = argv[i++];
  int rest = argc - i;
  if (cmd == "peak" && rest == 2) return cmdPeak(argv[i], std::atof(argv[i + 1]));
  if (cmd == "seam" && rest == 1) return cmdSeam(argv[i]);
  if (cmd == "pitch" && rest == 2) return cmdPitch(argv[i], std::atoi(argv[i + 1]));
  if (cmd == "effects" && rest == 2) return cmdEffects(argv[i], std::atoi(argv[i + 1]));
  return usage();
}
