/*
 * Compiles a text score for three channels into one set of sound-chip registers per frame and
 * serialises the result. parseScore reads the directives; for a channel block, ChannelLexer turns
 * the text into a tree of Nodes and ChannelBuilder walks it to produce Notes with start and end
 * frames. Because this happens as soon as the block is read, tempo, instruments and patterns must
 * come before the channel that uses them. compileScore then asks voiceAt for the state of each
 * note in each frame, merges the three voices into registers and marks the changes, and encodePsgf
 * writes the bytes.
 */
#include "tools/score/score.h"

#include "tools/score/diag.h"
#include "tools/score/textparse.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace score {

namespace {

// Positions inside a channel are counted in ticks of 1/384 of a whole note, so that
// every length from a whole note down to a 1/128 and all the triplet lengths are exact.
constexpr int kWholeTicks = 384;
// A quarter note, 96 ticks, whatever the meter says; framesPerBeat refers to this unit.
constexpr int kBeatTicks = kWholeTicks / 4;

constexpr double kChipClock = 1789773.0;

// ---- channel text --------------------------------------------------------------

enum class NodeKind { Note, Rest, Octave, OctaveUp, OctaveDown, Volume, Length, Transpose, Instrument, Bar, Repeat };

// One parsed element of channel text. Which fields count depends on kind. A length of 0 is
// resolved in the builder rather than the lexer, because the default in force is known only when
// the tree is walked.
struct Node {
  NodeKind kind = NodeKind::Note;
  int line = 0;
  int value = 0;          // semitone in the octave, octave, volume, transpose, repeat count
  int length = 0;         // ticks, 0 = the default length
  std::vector<int> ties;  // further lengths joined with '^' (0 = the default length)
  // Set by '&' after a note; the builder passes it on to the note that follows.
  bool legatoNext = false;
  std::string name;       // instrument
  std::vector<Node> body; // repeat
};

using PatternMap = std::map<std::string, std::vector<SourceLine>>;

// Recursive-descent parser over the raw lines of one block. It keeps references to the file name,
// lines and patterns, so these must outlive it. Digits and accidentals are read with raw() and
// must touch their letter, while peek() lets elements, ties and '&' be spread over blanks and
// lines.
class ChannelLexer {
public:
  ChannelLexer(const std::string &file, const std::vector<SourceLine> &lines, const PatternMap &patterns, int depth = 0)
      : mFile(file), mLines(lines), mPatterns(patterns), mDepth(depth) {}

  std::vector<Node> parseAll() {
    std::vector<Node> out = parseSequence(false);
    return out;
  }

private:
  const std::string &mFile;
  const std::vector<SourceLine> &mLines;
  const PatternMap &mPatterns;
  // Number of pattern expansions above this lexer, used to stop endless nesting.
  int mDepth;
  size_t mLine = 0, mCol = 0;

  // Once the cursor has passed the end, the last line's number is used, so that errors such as an
  // unclosed bracket still point into the block.
  int lineNo() const { return mLine < mLines.size() ? mLines[mLine].number : (mLines.empty() ? 0 : mLines.back().number); }
  [[noreturn]] void fail(const std::string &msg) const { throw SourceError(mFile, lineNo(), msg); }

  // Current character, skipping blanks, comments and line ends; 0 at the end of the block.
  char peek() {
    // Moves the cursor as well as looking: after a non-zero result it rests on the returned
    // character, and raw() gives the same one. A '#' starts a comment, so sharps are written with
    // '+'.
    for (;;) {
      if (mLine >= mLines.size()) return 0;
      const std::string &t = mLines[mLine].text;
      while (mCol < t.size() && (t[mCol] == ' ' || t[mCol] == '\t' || t[mCol] == '\r')) ++mCol;
      if (mCol >= t.size() || t[mCol] == '#') {
        ++mLine;
        mCol = 0;
        continue;
      }
      return t[mCol];
    }
  }
  // Character right at the cursor without skipping anything (0 at a line end).
  char raw() const {
    if (mLine >= mLines.size()) return 0;
    const std::string &t = mLines[mLine].text;
    return mCol < t.size() ? t[mCol] : 0;
  }
  void advance() { ++mCol; }

  // Returns false and leaves both v and the cursor alone when no digit is there, which lets
  // callers keep their default.
  bool readNumber(int &v) {
    char c = raw();
    if (c < '0' || c > '9') return false;
    long n = 0;
    while ((c = raw()) >= '0' && c <= '9') {
      n = n * 10 + (c - '0');
      // Checked after each digit, so n stays far below the point where the next multiplication
      // could overflow.
      if (n > 100000) fail("number too large");
      advance();
    }
    v = static_cast<int>(n);
    return true;
  }

  // A length: note value digits and dots; returns 0 when no digits were given (dots
  // then apply to the default length, which is not allowed to keep things readable).
  int readLength() {
    int n = 0;
    if (!readNumber(n)) {
      if (raw() == '.') fail("a dot needs a length before it (write c4. rather than c.)");
      return 0;
    }
    // Any divisor of 384 is accepted. Since the quotient is then at least 1, a result of 0 can
    // stand for a missing length.
    if (n <= 0 || kWholeTicks % n != 0) fail("length " + std::to_string(n) + " is not a note value (1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64)");
    int ticks = kWholeTicks / n;
    int add = ticks;
    // Each dot adds half of the previous addition: c4. is 96 + 48 = 144 ticks and c4.. is 168. An
    // odd value cannot be halved exactly, so 1/128, which is 3 ticks, takes no dot.
    while (raw() == '.') {
      advance();
      if (add % 2 != 0) fail("too many dots");
      add /= 2;
      ticks += add;
    }
    return ticks;
  }

  void readTies(Node &n) {
    while (peek() == '^') {
      advance();
      int len = readLength();
      if (len == 0) fail("'^' needs a length after it");
      n.ties.push_back(len);
    }
  }

  // Reads nodes up to the end of the block or, with inRepeat set, up to the matching ']', which it
  // consumes. Nested brackets recurse with the same cursor, so the caller carries on right behind
  // the bracket.
  std::vector<Node> parseSequence(bool inRepeat) {
    std::vector<Node> out;
    for (;;) {
      char c = peek();
      if (c == 0) {
        if (inRepeat) fail("'[' is never closed with ']'");
        return out;
      }
      Node n;
      // Taken after peek() has skipped blank lines and before the character is consumed, so it is
      // the line on which the element starts.
      n.line = lineNo();
      advance();
      // Semitones above c, indexed from a; the octave therefore changes at c, not at a.
      static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
      if (c >= 'a' && c <= 'g') {
        n.kind = NodeKind::Note;
        n.value = kSemis[c - 'a'];
        // Accidentals add up and may leave the range 0..11: c- gives -1, which the builder turns
        // into the b of the octave below.
        while (raw() == '+' || raw() == '-') {
          n.value += raw() == '+' ? 1 : -1;
          advance();
        }
        n.length = readLength();
        readTies(n);
        if (peek() == '&') {
          advance();
          n.legatoNext = true;
        }
      } else if (c == 'r') {
        n.kind = NodeKind::Rest;
        n.length = readLength();
        readTies(n);
      } else if (c == 'o' || c == 'v' || c == 'l') {
        n.kind = c == 'o' ? NodeKind::Octave : c == 'v' ? NodeKind::Volume : NodeKind::Length;
        if (c == 'l') {
          n.length = readLength();
          if (n.length == 0) fail("'l' needs a length");
        } else if (!readNumber(n.value)) {
          fail(std::string("'") + c + "' needs a number");
        }
        if (c == 'o' && n.value > 8) fail("octave " + std::to_string(n.value) + " is out of range 0..8");
        if (c == 'v' && n.value > 15) fail("volume " + std::to_string(n.value) + " is out of range 0..15");
      } else if (c == 'k') {
        n.kind = NodeKind::Transpose;
        // The sign is optional. The builder stores the result as the new transposition instead of
        // adding it to the old one, so k0 switches it off.
        int sign = 1;
        if (raw() == '+' || raw() == '-') {
          sign = raw() == '-' ? -1 : 1;
          advance();
        }
        if (!readNumber(n.value)) fail("'k' needs a number of semitones");
        n.value *= sign;
      } else if (c == '>') {
        n.kind = NodeKind::OctaveUp;
      } else if (c == '<') {
        n.kind = NodeKind::OctaveDown;
      } else if (c == '@') {
        n.kind = NodeKind::Instrument;
        char d;
        while ((d = raw()) != 0 && (std::isalnum(static_cast<unsigned char>(d)) || d == '_' || d == '-')) {
          n.name += d;
          advance();
        }
        if (n.name.empty()) fail("'@' needs an instrument name");
      } else if (c == '$') {
        std::string name;
        char d;
        while ((d = raw()) != 0 && (std::isalnum(static_cast<unsigned char>(d)) || d == '_' || d == '-')) {
          name += d;
          advance();
        }
        // A pattern is parsed afresh at each use and inserted as a repeat with count 1. Its own
        // lexer starts outside any bracket, so brackets must balance within the pattern, and
        // errors carry the line in the pattern's text.
        auto it = mPatterns.find(name);
        if (it == mPatterns.end()) fail("unknown pattern '" + name + "'");
        // A pattern that uses itself, directly or through others, would recurse without end; the
        // depth limit turns that into an error.
        if (mDepth >= 8) fail("patterns nested too deep (does '" + name + "' use itself?)");
        ChannelLexer sub(mFile, it->second, mPatterns, mDepth + 1);
        n.kind = NodeKind::Repeat;
        n.value = 1;
        n.body = sub.parseAll();
      } else if (c == '|') {
        n.kind = NodeKind::Bar;
      } else if (c == '[') {
        n.kind = NodeKind::Repeat;
        n.body = parseSequence(true);
        // Without a number behind ']' the body plays twice. The number counts total passes, so [c
        // d]3 plays the pair three times.
        n.value = 2;
        int count = 0;
        if (readNumber(count)) n.value = count;
        if (n.value < 1) fail("a repeat count must be at least 1");
      } else if (c == ']') {
        if (!inRepeat) fail("']' without '['");
        return out;
      } else {
        fail(std::string("unexpected character '") + c + "'");
      }
      out.push_back(std::move(n));
    }
  }
};

// The running settings of one channel. They carry through repeats and patterns without being
// restored: [c >]3 starting in octave 4 plays c in octaves 4, 5 and 6.
struct ChannelState {
  // The instrument is an index into the score's list, and -1 means none has been chosen yet.
  int octave = 4, volume = 12, length = kBeatTicks, transpose = 0, instrument = -1;
  int pos = 0;
  bool legatoNext = false;
};

// Walks the node tree in playing order and appends Notes to the caller's vector. It holds
// references to the score and that vector, and reads tempo, meter and instruments from the score
// as they stand when the channel is built.
class ChannelBuilder {
public:
  ChannelBuilder(const Score &score, std::vector<Note> &out) : mScore(score), mOut(out) {}

  void run(const std::vector<Node> &nodes) {
    for (const Node &n : nodes) step(n);
  }
  int endTicks() const { return mState.pos; }

private:
  const Score &mScore;
  std::vector<Note> &mOut;
  ChannelState mState;

  [[noreturn]] void fail(const Node &n, const std::string &msg) const { throw SourceError(mScore.file, n.line, msg); }

  // Rounds the absolute position, not the note's length, so errors do not pile up. At tempo 140 a
  // beat lasts 25.71 frames and eighths start at 0, 13, 26, 39 and 51. Neighbouring notes share
  // the same boundary frame, which the legato test in compileScore relies on.
  int frameAt(int ticks) const { return static_cast<int>(std::lround(ticks * mScore.framesPerBeat / kBeatTicks)); }

  int totalLength(const Node &n) const {
    int len = n.length ? n.length : mState.length;
    for (int t : n.ties) len += t;
    return len;
  }

  void step(const Node &n) {
    switch (n.kind) {
    case NodeKind::Note: {
      if (mState.instrument < 0) fail(n, "a note before any instrument was chosen with '@'");
      // Octave 4 gives 60 for c and 69 for a. The limits 12 and 119 are c in octave 0 and b in
      // octave 8 and are tested after transposition.
      int midi = 12 * (mState.octave + 1) + n.value + mState.transpose;
      if (midi < 12 || midi > 119) fail(n, "note out of the playable range");
      int len = totalLength(n);
      Note note;
      note.start = frameAt(mState.pos);
      note.end = frameAt(mState.pos + len);
      note.midi = midi;
      note.volume = mState.volume;
      note.instrument = mState.instrument;
      note.legato = mState.legatoNext;
      note.line = n.line;
      // Rounding can put both ends on one frame when a short note meets a fast tempo; such a note
      // would vanish, so it is reported.
      if (note.end <= note.start) fail(n, "note too short to last a single frame at this tempo");
      mOut.push_back(note);
      mState.pos += len;
      // The flag read above came from the previous note; this one is for the next. It is replaced
      // at every note, so a single '&' joins just two notes.
      mState.legatoNext = n.legatoNext;
      break;
    }
    case NodeKind::Rest: {
      int len = totalLength(n);
      mState.pos += len;
      // A rest breaks the legato chain, so the next note starts its envelope anew.
      mState.legatoNext = false;
      break;
    }
    case NodeKind::Octave: mState.octave = n.value; break;
    case NodeKind::OctaveUp:
      if (++mState.octave > 8) fail(n, "'>' goes above octave 8");
      break;
    case NodeKind::OctaveDown:
      if (--mState.octave < 0) fail(n, "'<' goes below octave 0");
      break;
    case NodeKind::Volume: mState.volume = n.value; break;
    case NodeKind::Length: mState.length = n.length; break;
    case NodeKind::Transpose: mState.transpose = n.value; break;
    case NodeKind::Instrument: {
      auto it = mScore.instrumentIndex.find(n.name);
      if (it == mScore.instrumentIndex.end()) fail(n, "unknown instrument '" + n.name + "'");
      mState.instrument = it->second;
      break;
    }
    case NodeKind::Bar: {
      // Bar length in ticks, 288 for 3/4. The position counts from the start of the channel, so a
      // bar line inside a repeat is tested on each pass and may fail on a later one.
      int bar = kWholeTicks * mScore.meterNum / mScore.meterDen;
      if (mState.pos % bar != 0) {
        int beatsIn = mState.pos % bar;
        fail(n, "bar line " + std::to_string(beatsIn * 4.0 / kBeatTicks / 4.0).substr(0, 5) +
                    " beats after the start of bar " + std::to_string(mState.pos / bar + 1) + " (bar lines must fall on " +
                    std::to_string(mScore.meterNum) + "/" + std::to_string(mScore.meterDen) + " boundaries)");
      }
      break;
    }
    case NodeKind::Repeat:
      // The body runs on the same state, so its changes of octave, volume and the like reach the
      // next pass.
      for (int i = 0; i < n.value; ++i) run(n.body);
      break;
    }
  }
};

// ---- directives ----------------------------------------------------------------

int toInt(const Tokens &t, size_t i, int lo, int hi) {
  // The index is checked before the word is parsed, so a missing value gives a clear message
  // instead of an access past the end.
  if (i >= t.words.size()) throw SourceError(t.file, t.line, "'" + t.words[0] + "' needs more values");
  int v = parseIntWord(t, i);
  if (v < lo || v > hi)
    throw SourceError(t.file, t.line, "value " + t.words[i] + " of '" + t.words[0] + "' is out of range " + std::to_string(lo) + ".." + std::to_string(hi));
  return v;
}

// n includes the directive word itself, hence the n - 1 in the message.
void expectCount(const Tokens &t, size_t n) {
  if (t.words.size() != n)
    throw SourceError(t.file, t.line, "'" + t.words[0] + "' takes " + std::to_string(n - 1) + " value" + (n == 2 ? "" : "s"));
}

// Applies one line of an instrument block; a setting given again replaces the earlier one. Times
// are in frames. The lower limits of the vibrato period and arpspeed keep voiceAt from dividing by
// zero.
void instrumentLine(Instrument &ins, const Tokens &t) {
  const std::string &k = t.words[0];
  if (k == "attack") {
    expectCount(t, 2);
    ins.attack = toInt(t, 1, 0, 255);
  } else if (k == "decay") {
    expectCount(t, 3);
    ins.decay = toInt(t, 1, 0, 255);
    ins.sustain = toInt(t, 2, 0, 15);
  } else if (k == "fade") {
    expectCount(t, 2);
    ins.fade = toInt(t, 1, 0, 255);
  } else if (k == "release") {
    expectCount(t, 2);
    ins.release = toInt(t, 1, 0, 255);
  } else if (k == "vibrato") {
    expectCount(t, 4);
    ins.vibDelay = toInt(t, 1, 0, 255);
    ins.vibDepth = toInt(t, 2, 0, 200);
    ins.vibPeriod = toInt(t, 3, 2, 255);
  } else if (k == "arpeggio") {
    if (t.words.size() < 2) throw SourceError(t.file, t.line, "'arpeggio' needs at least one offset");
    // Offsets from an earlier arpeggio line are dropped, so the lists do not join.
    ins.arpeggio.clear();
    for (size_t i = 1; i < t.words.size(); ++i) ins.arpeggio.push_back(toInt(t, i, -36, 36));
  } else if (k == "arpspeed") {
    expectCount(t, 2);
    ins.arpSpeed = toInt(t, 1, 1, 60);
  } else if (k == "slide") {
    expectCount(t, 2);
    ins.slide = toInt(t, 1, -1200, 1200);
  } else if (k == "pitch") {
    expectCount(t, 2);
    ins.pitch = toInt(t, 1, -48, 48);
  } else if (k == "noise") {
    expectCount(t, 2);
    ins.noise = toInt(t, 1, 0, 31);
  } else if (k == "noisefor") {
    expectCount(t, 2);
    ins.noiseFor = toInt(t, 1, 0, 255);
  } else if (k == "tone") {
    expectCount(t, 2);
    if (t.words[1] == "on") ins.tone = true;
    else if (t.words[1] == "off") ins.tone = false;
    else throw SourceError(t.file, t.line, "'tone' is 'on' or 'off'");
  } else if (k == "tonefor") {
    expectCount(t, 2);
    ins.toneFor = toInt(t, 1, 0, 255);
  } else if (k == "fixed") {
    expectCount(t, 2);
    ins.fixed = toInt(t, 1, 12, 119);
  } else if (k == "hwenv") {
    expectCount(t, 3);
    ins.hwShape = toInt(t, 1, 0, 15);
    ins.hwPeriod = toInt(t, 2, 0, 65535);
  } else {
    throw SourceError(t.file, t.line, "unknown instrument setting '" + k + "'");
  }
}

} // namespace

// One pass over the lines. Block directives advance the same index i up to their 'end', so the
// outer loop continues behind the block. lastLine follows along for errors that concern the score
// as a whole.
Score parseScore(const std::string &text, const std::string &file) {
  Score sc;
  sc.file = file;
  std::vector<SourceLine> lines = splitLines(text);
  bool tempoSet = false;
  int lastLine = 1;
  PatternMap patterns;

  for (size_t i = 0; i < lines.size(); ++i) {
    Tokens t = tokenize(lines[i], file);
    lastLine = lines[i].number;
    if (t.words.empty()) continue;
    const std::string &k = t.words[0];
    if (k == "tempo") {
      expectCount(t, 2);
      double bpm = parseNumberWord(t, 1);
      // Written as a negated range so that a NaN, for which both comparisons are false, is refused
      // too.
      if (!(bpm >= 30 && bpm <= 600)) throw SourceError(file, t.line, "tempo must be 30..600 quarter notes per minute");
      // 60 frames a second times 60 seconds makes 3600 frames a minute; tempo 120 gives 30 frames
      // per quarter note.
      sc.framesPerBeat = 3600.0 / bpm;
      tempoSet = true;
    } else if (k == "beat") {
      expectCount(t, 2);
      sc.framesPerBeat = toInt(t, 1, 6, 120);
      tempoSet = true;
    } else if (k == "meter") {
      expectCount(t, 2);
      size_t slash = t.words[1].find('/');
      if (slash == std::string::npos) throw SourceError(file, t.line, "meter is written like 4/4");
      // Each side of the slash is put into a copy of the tokens, so toInt can check it and report
      // the right line.
      Tokens a = t, b = t;
      a.words = {k, t.words[1].substr(0, slash)};
      b.words = {k, t.words[1].substr(slash + 1)};
      sc.meterNum = toInt(a, 1, 1, 32);
      sc.meterDen = toInt(b, 1, 1, 32);
      // A bar must be a whole number of ticks: 3/4 gives 1152 / 4 = 288, while 5/7 leaves a
      // remainder and is refused.
      if (kWholeTicks * sc.meterNum % sc.meterDen != 0) throw SourceError(file, t.line, "unsupported meter");
    } else if (k == "instrument") {
      expectCount(t, 2);
      if (sc.instrumentIndex.count(t.words[1])) throw SourceError(file, t.line, "instrument '" + t.words[1] + "' defined twice");
      Instrument ins;
      ins.name = t.words[1];
      bool closed = false;
      for (++i; i < lines.size(); ++i) {
        Tokens u = tokenize(lines[i], file);
        lastLine = lines[i].number;
        if (u.words.empty()) continue;
        if (u.words[0] == "end") {
          expectCount(u, 1);
          closed = true;
          break;
        }
        instrumentLine(ins, u);
      }
      if (!closed) throw SourceError(file, t.line, "instrument '" + ins.name + "' has no 'end'");
      // The index is taken before the push, so it equals the position the instrument is about to
      // get.
      sc.instrumentIndex[ins.name] = static_cast<int>(sc.instruments.size());
      sc.instruments.push_back(ins);
    } else if (k == "pattern") {
      expectCount(t, 2);
      if (patterns.count(t.words[1])) throw SourceError(file, t.line, "pattern '" + t.words[1] + "' defined twice");
      std::vector<SourceLine> body;
      bool closed = false;
      for (++i; i < lines.size(); ++i) {
        Tokens u = tokenize(lines[i], file);
        lastLine = lines[i].number;
        // Just a lone 'end' closes the block; the lines before it are kept raw, with their
        // numbers, for the lexer.
        if (u.words.size() == 1 && u.words[0] == "end") {
          closed = true;
          break;
        }
        body.push_back(lines[i]);
      }
      if (!closed) throw SourceError(file, t.line, "pattern '" + t.words[1] + "' has no 'end'");
      // The text is stored unparsed, so a pattern may name one defined further down, as long as
      // both precede the channel that uses them. Mistakes in a pattern come to light at its first
      // use.
      patterns[t.words[1]] = body;
    } else if (k == "channel") {
      expectCount(t, 2);
      const std::string &c = t.words[1];
      if (c.size() != 1 || c[0] < 'A' || c[0] > 'C') throw SourceError(file, t.line, "channel is A, B or C");
      int ch = c[0] - 'A';
      if (sc.channelUsed[ch]) throw SourceError(file, t.line, "channel " + c + " given twice");
      // The builder converts ticks to frames right away and needs the tempo by then.
      if (!tempoSet) throw SourceError(file, t.line, "set the tempo before the first channel");
      std::vector<SourceLine> body;
      bool closed = false;
      int endLine = t.line;
      for (++i; i < lines.size(); ++i) {
        Tokens u = tokenize(lines[i], file);
        lastLine = lines[i].number;
        if (u.words.size() == 1 && u.words[0] == "end") {
          closed = true;
          endLine = u.line;
          break;
        }
        body.push_back(lines[i]);
      }
      if (!closed) throw SourceError(file, t.line, "channel " + c + " has no 'end'");
      ChannelLexer lex(file, body, patterns);
      std::vector<Node> nodes = lex.parseAll();
      ChannelBuilder b(sc, sc.channels[ch]);
      b.run(nodes);
      sc.channelUsed[ch] = true;
      // Uses the same rounding as frameAt, so a channel that ends in a note ends on that note's
      // last boundary.
      int frames = static_cast<int>(std::lround(b.endTicks() * sc.framesPerBeat / kBeatTicks));
      if (frames == 0) throw SourceError(file, endLine, "channel " + c + " is empty");
      // The channels must match in frames, and the first one sets the length; 0 means that no
      // channel has been read yet.
      if (sc.lengthFrames != 0 && frames != sc.lengthFrames) {
        int bar = kWholeTicks * sc.meterNum / sc.meterDen;
        double bars = static_cast<double>(b.endTicks()) / bar;
        throw SourceError(file, endLine,
                          "channel " + c + " lasts " + std::to_string(frames) + " frames (" + std::to_string(bars).substr(0, 6) +
                              " bars), the channels before it " + std::to_string(sc.lengthFrames) + " frames");
      }
      sc.lengthFrames = frames;
    } else {
      throw SourceError(file, t.line, "unknown directive '" + k + "'");
    }
  }
  if (sc.lengthFrames == 0) throw SourceError(file, lastLine, "the score has no channel");
  if (sc.lengthFrames > 32767) throw SourceError(file, lastLine, "the tune is longer than 32767 frames");
  return sc;
}

int tonePeriodForMidi(double midi) {
  double f = 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
  long p = std::lround(kChipClock / (16.0 * f));
  return static_cast<int>(std::clamp(p, 1L, 4095L));
}

// The pitch that is heard after rounding: period 254 gives about 440.4 Hz. The period must not be
// zero.
double frequencyForPeriod(int period) { return kChipClock / (16.0 * period); }

namespace {

// What one channel wants in one frame, before the shared noise and envelope generators are
// settled. The defaults describe silence.
struct VoiceFrame {
  bool sounding = false;
  int period = 1;
  int level = 0;     // 0..15, or 16 for the hardware envelope
  bool tone = true;
  bool noise = false;
  int noisePeriod = -1;
  int noiseStart = -1; // start frame of the note that asks for the noise
  bool envStart = false;
  int envShape = 0, envPeriod = 0;
};

// Computes a voice from the frame number alone, with no state kept between frames. Arpeggio, slide
// and the tone and noise times restart with each note, whereas the volume shape and vibrato run on
// through a legato chain. The frame f must lie within the note.
VoiceFrame voiceAt(const Score &sc, const Note &n, int f, int chainStart) {
  const Instrument &ins = sc.instruments[n.instrument];
  VoiceFrame v;
  v.sounding = true;
  int t = f - n.start;     // time in this note
  int tc = f - chainStart; // time in the legato chain (volume shape and vibrato)
  int remaining = n.end - f;

  double cents = 0;
  // With offsets 0 4 7 and speed 2, frame 5 of the note picks index 2 and adds 700 cents.
  if (!ins.arpeggio.empty()) cents += 100.0 * ins.arpeggio[(t / ins.arpSpeed) % ins.arpeggio.size()];
  // Slide is in cents per frame and counts from the start of the note.
  cents += static_cast<double>(ins.slide) * t;
  if (ins.vibDepth > 0 && tc >= ins.vibDelay)
    cents += ins.vibDepth * std::sin(2.0 * M_PI * (tc - ins.vibDelay) / ins.vibPeriod);
  // A fixed pitch replaces the written note, but the instrument's pitch offset, arpeggio, slide
  // and vibrato still apply to it.
  v.period = tonePeriodForMidi((ins.fixed >= 0 ? ins.fixed : n.midi) + ins.pitch + cents / 100.0);

  // A time of 0 means the whole note, not no time at all.
  v.tone = ins.tone && (ins.toneFor == 0 || t < ins.toneFor);
  v.noise = ins.noise >= 0 && (ins.noiseFor == 0 || t < ins.noiseFor);
  if (v.noise) {
    v.noisePeriod = ins.noise;
    v.noiseStart = n.start;
  }

  // With the hardware envelope the chip shapes the volume, so the note's volume, fade and release
  // are not used. The envelope is started in the first frame of the chain alone, and legato notes
  // leave it running.
  if (ins.hwShape >= 0) {
    v.level = 16;
    v.envShape = ins.hwShape;
    v.envPeriod = ins.hwPeriod;
    v.envStart = (f == chainStart);
  } else {
    double e;
    int td = tc - ins.attack;
    // The + 1 makes the first frame audible and the last one complete: attack 4 gives 0.25, 0.5,
    // 0.75, 1. Likewise decay 3 to sustain 9 gives 0.87, 0.73, 0.6.
    if (ins.attack > 0 && tc < ins.attack) e = static_cast<double>(tc + 1) / ins.attack;
    else if (ins.decay > 0 && td < ins.decay) e = 1.0 - (1.0 - ins.sustain / 15.0) * (td + 1) / ins.decay;
    else e = ins.sustain / 15.0;
    int level = static_cast<int>(std::lround(n.volume * e));
    // After the decay the level drops by one step for every ins.fade frames; the clamp below stops
    // it at zero.
    if (ins.fade > 0 && td >= ins.decay) level -= (td - ins.decay) / ins.fade;
    // The release lies inside the note, in its last frames. With release 3 and level 12 these get
    // 9, 6 and 3, and the divisor release + 1 leaves the step to zero to the frame after the note.
    if (ins.release > 0 && remaining <= ins.release)
      level = static_cast<int>(std::lround(static_cast<double>(level) * remaining / (ins.release + 1)));
    v.level = std::clamp(level, 0, 15);
  }
  // With both tone and noise off the chip holds the level as a constant: a step, not a sound.
  if (!v.tone && !v.noise) v.level = 0;
  return v;
}

} // namespace

// Works in two passes: first the voices are laid out for all frames, then they are merged frame by
// frame, because the mixer, noise and envelope registers are shared by the channels.
std::vector<Frame> compileScore(const Score &sc, const CompileOptions &opt) {
  const int count = sc.lengthFrames;
  std::array<std::vector<VoiceFrame>, 3> voices;
  for (int ch = 0; ch < 3; ++ch) {
    voices[ch].assign(count, VoiceFrame{});
    // A muted channel keeps its default frames and so counts as silent.
    if (opt.mute[ch]) continue;
    const std::vector<Note> &notes = sc.channels[ch];
    int chainStart = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
      const Note &n = notes[i];
      // Legato holds only if the notes touch. Otherwise chainStart moves to this note and its
      // envelope begins again.
      bool continues = n.legato && i > 0 && notes[i - 1].end == n.start;
      if (!continues) chainStart = n.start;
      for (int f = n.start; f < n.end && f < count; ++f) voices[ch][f] = voiceAt(sc, n, f, chainStart);
    }
  }

  std::vector<Frame> frames(count);
  std::array<uint8_t, 14> prev{};
  // Periods are held through silence, so a resting channel causes no register changes; the noise
  // and envelope periods are kept in the same way.
  std::array<int, 3> lastPeriod{1, 1, 1};
  int noisePeriod = 0;
  int envPeriod = 0;
  for (int f = 0; f < count; ++f) {
    // Starting from the previous frame matters for register 13, which is written below only when
    // an envelope starts; the others are recomputed.
    std::array<uint8_t, 14> r = prev;
    uint8_t mixer = 0;
    int noiseOwnerStart = -1;
    bool envStart = false;
    int envShape = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const VoiceFrame &v = voices[ch][f];
      if (v.sounding) lastPeriod[ch] = v.period;
      r[2 * ch] = static_cast<uint8_t>(lastPeriod[ch] & 0xFF);
      r[2 * ch + 1] = static_cast<uint8_t>(lastPeriod[ch] >> 8);
      // A silent channel leaves its tone switched on and is silenced through its volume of 0.
      bool tone = v.sounding ? v.tone : true;
      bool noise = v.sounding && v.noise;
      // A set bit switches a source off: bits 0 to 2 are the tones and bits 3 to 5 the noise.
      // Three silent channels give 0x38.
      if (!tone) mixer |= static_cast<uint8_t>(1 << ch);
      if (!noise) mixer |= static_cast<uint8_t>(8 << ch);
      // Two voices asking for noise share the one generator: the newer note sets its pitch.
      if (noise && v.noiseStart >= noiseOwnerStart) {
        // When both notes started in the same frame, the later channel wins.
        noiseOwnerStart = v.noiseStart;
        noisePeriod = v.noisePeriod;
      }
      // 0x10 is the bit that hands the channel's volume to the envelope generator.
      r[8 + ch] = static_cast<uint8_t>(v.sounding ? (v.level == 16 ? 0x10 : v.level) : 0);
      if (v.sounding && v.level == 16) {
        // There is one envelope generator, so if several channels use it, the last one in channel
        // order sets the period.
        envPeriod = v.envPeriod;
        if (v.envStart) {
          envStart = true;
          envShape = v.envShape;
        }
      }
    }
    r[6] = static_cast<uint8_t>(noisePeriod);
    r[7] = mixer;
    r[11] = static_cast<uint8_t>(envPeriod & 0xFF);
    r[12] = static_cast<uint8_t>(envPeriod >> 8);
    if (envStart) r[13] = static_cast<uint8_t>(envShape);

    Frame &out = frames[f];
    out.regs = r;
    out.duration = 735;
    uint16_t mask = 0;
    // The first frame marks registers 0 to 12 in full, as the state of the chip before it is
    // unknown.
    for (int i = 0; i < 13; ++i)
      if (f == 0 || r[i] != prev[i]) mask |= static_cast<uint16_t>(1u << i);
    // Register 13 is flagged by event, not by comparison: writing it restarts the envelope even
    // with an unchanged shape, so a repeated note needs the write and a held one must not get it.
    if (envStart) mask |= 1u << 13;
    out.mask = mask;
    prev = r;
  }
  return frames;
}

// Writes a 9-byte header, made of the four letters, a zero byte and the frame count in four bytes,
// then 18 bytes per frame: 14 registers, mask and duration. Numbers go low byte first, so 100
// frames take 1809 bytes.
std::string encodePsgf(const std::vector<Frame> &frames) {
  std::string out = "PSGF";
  out.push_back('\0');
  auto put16 = [&](uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  uint32_t n = static_cast<uint32_t>(frames.size());
  put16(n & 0xFFFF);
  put16(n >> 16);
  for (const Frame &f : frames) {
    for (uint8_t b : f.regs) out.push_back(static_cast<char>(b));
    put16(f.mask);
    put16(f.duration);
  }
  return out;
}

} // namespace score
