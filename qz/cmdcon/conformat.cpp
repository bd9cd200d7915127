/*
 * Turns a format string and a list of typed values into console text. conprintfArgs alternates
 * between putLiteral, which writes plain text up to the next directive, and parseDirective, whose
 * width and precision putValue hands to the writer that suits the value's kind. The writers finish
 * in conPutPadded, though conPutFloat has snprintf pad the number first. A directive that cannot
 * be served leaves a marker in angle brackets in the output.
 */
#include "qz/cmdcon/conformat.h"

#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "qz/cmdcon/outbuf.h"
#include "qz/cmdcon/registry.h"
#include "qz/common/fatal.h"

namespace qz {

namespace {

void conWriteText(std::string_view s) {
  if (!s.empty()) cbufPutText(s);
}

// Holds a width or a precision as parsed. A num of 0 means no limit or padding, and zero records a
// leading 0, which selects '0' as the fill: on the left from the width, on the right from the
// precision. So "%-5.0u" with 42 gives "42000".
struct FmtNum {
  char align = ' ';
  int32_t num = 0;
  bool zero = false;
};

enum class Conv { Default, Char, HexLo, HexUp, Float };

const char *kindName(ConArg::Kind k) {
  switch (k) {
    case ConArg::Kind::Str: return "string";
    case ConArg::Kind::Range: return "const(char)[]";
    case ConArg::Kind::Double: return "double";
    default: return "";
  }
}

void refuse(const char *what, ConArg::Kind k) {
  conWriteText(what);
  conWriteText(kindName(k));
  conWriteText("in-conprintf>");
}

void putValue(const ConArg &v, Conv conv, const FmtNum &ws, const FmtNum &ps) {
  const char a = ws.align;
  const char lf = ws.zero ? '0' : ' ';
  const char rf = ps.zero ? '0' : ' ';
  const int32_t w = ws.num, p = ps.num;
  switch (v.kind()) {
    case ConArg::Kind::Str:
    case ConArg::Kind::Range:
      switch (conv) {
        case Conv::Default: conPutPadded(v.text(), a, lf, rf, w, p); break;
        case Conv::Char: refuse("<cannot-charprint-", v.kind()); break;
        case Conv::HexLo:
        case Conv::HexUp: refuse("<cannot-hexprint-", v.kind()); break;
        case Conv::Float: refuse("<cannot-floatprint-", v.kind()); break;
      }
      break;
    case ConArg::Kind::U32:
    case ConArg::Kind::U64: {
      const uint64_t u = v.uval();
      switch (conv) {
        case Conv::Default: conPutUint64(u, a, lf, rf, w, p); break;
        case Conv::Char: {
          // The low byte alone is printed: 321 is 0x141, so it comes out as 0x41, the letter A.
          const char c = static_cast<char>(u & 0xFF);
          conPutPadded(std::string_view(&c, 1), a, lf, rf, w, p);
          break;
        }
        case Conv::HexLo: conPutHex64(u, false, a, lf, rf, w, p); break;
        case Conv::HexUp: conPutHex64(u, true, a, lf, rf, w, p); break;
        case Conv::Float: conPutFloat(static_cast<double>(u), a, lf, rf, w, p); break;
      }
      break;
    }
    case ConArg::Kind::Double:
      switch (conv) {
        case Conv::Default:
        case Conv::Float: conPutFloat(v.dval(), a, lf, rf, w, p); break;
        case Conv::Char: refuse("<cannot-charprint-", v.kind()); break;
        case Conv::HexLo:
        case Conv::HexUp: refuse("<cannot-hexprint-", v.kind()); break;
      }
      break;
  }
}

void putDefault(const ConArg &v) { putValue(v, Conv::Default, FmtNum{}, FmtNum{}); }

// Writes literal text up to the next directive, folding "%%".
void putLiteral(std::string_view &fmt) {
  // Ends with fmt either empty or at a '%' that is not doubled. For "50%% %u" it writes "50% " and
  // leaves "%u"; a lone '%' at the very end is left for the caller to report.
  while (!fmt.empty()) {
    const size_t pct = fmt.find('%');
    if (pct == std::string_view::npos) {
      conWriteText(fmt);
      fmt = {};
      return;
    }
    conWriteText(fmt.substr(0, pct));
    fmt.remove_prefix(pct);
    if (fmt.size() >= 2 && fmt[1] == '%') {
      conWriteText("%");
      fmt.remove_prefix(2);
      continue;
    }
    return;
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits beyond the 32-bit range saturate.
void parseNumber(std::string_view &fmt, FmtNum &s) {
  if (fmt.empty() || !isDigit(fmt.front())) return;
  s.zero = fmt.front() == '0';
  int64_t n = 0;
  while (!fmt.empty() && isDigit(fmt.front())) {
    n = n * 10 + (fmt.front() - '0');
    // Clamping after each digit keeps n * 10 far inside 64 bits, however long the run of digits
    // is.
    if (n > std::numeric_limits<int32_t>::max()) n = std::numeric_limits<int32_t>::max();
    fmt.remove_prefix(1);
  }
  s.num = static_cast<int32_t>(n);
}

void parseWidth(std::string_view &fmt, FmtNum &s) {
  s = FmtNum{};
  if (!fmt.empty() && (fmt.front() == '-' || fmt.front() == '+')) {
    s.align = fmt.front();
    fmt.remove_prefix(1);
  }
  parseNumber(fmt, s);
}

void parsePrecision(std::string_view &fmt, FmtNum &s) {
  s = FmtNum{};
  parseNumber(fmt, s);
}

// Reads '%', width and precision; false when the directive ends before its letter.
bool parseDirective(std::string_view &fmt, FmtNum &w, FmtNum &p) {
  fmt.remove_prefix(1);
  parseWidth(fmt, w);
  p = FmtNum{};
  if (!fmt.empty() && fmt.front() == '.') {
    fmt.remove_prefix(1);
    parsePrecision(fmt, p);
  }
  return !fmt.empty();
}

void putLetterMessage(const char *prefix, char letter) {
  conWriteText(prefix);
  const auto c = static_cast<unsigned char>(letter);
  if (c < 0x20 || c == 0x7F) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    conWriteText(buf);
  } else {
    conWriteText(std::string_view(&letter, 1));
  }
  conWriteText(")>");
}

constexpr const char *kStray = "<stray-percent-in-conprintf>";

}  // namespace

void conprintfArgs(std::string_view fmt, std::span<const ConArg> args) {
  if (fmt.empty()) return;
  // Held for the whole call so that one message stays in one piece. conExecuteCommand already
  // holds it when commands print, so the lock has to allow nested taking by one thread.
  ConsoleLockGuard lock;
  bool closed = false;
  std::string_view sep, trailing;
  for (const ConArg &v : args) {
    putLiteral(fmt);
    // Values left over when the format has run out are still written in their default form; sep is
    // empty unless "%<" set it.
    if (fmt.empty() || closed) {
      conWriteText(sep);
      putDefault(v);
      continue;
    }
    if (fmt.size() == 1) {
      fmt = {};
      conWriteText(kStray);
      break;
    }
    FmtNum ws, ps;
    if (!parseDirective(fmt, ws, ps)) {
      conWriteText(kStray);
      break;
    }
    const char letter = fmt.front();
    fmt.remove_prefix(1);
    bool stop = false;
    switch (letter) {
      case 's': case 'd': case 'D': case 'u': case 'U': putValue(v, Conv::Default, ws, ps); break;
      case 'c': case 'C': putValue(v, Conv::Char, ws, ps); break;
      case 'x': putValue(v, Conv::HexLo, ws, ps); break;
      case 'X': putValue(v, Conv::HexUp, ws, ps); break;
      case 'f': putValue(v, Conv::Float, ws, ps); break;
      // This value and the later ones print in default form back to back, and the text after the
      // letter waits in trailing until they are done.
      case '|':
        closed = true;
        trailing = fmt;
        fmt = {};
        putDefault(v);
        break;
      // Like '|', but the text up to '>' goes between the values: "%<, >\n" with 1, 2 and 3 sets
      // sep to ", " and trailing to the newline, giving "1, 2, 3" and the newline.
      case '<': {
        closed = true;
        const size_t gt = fmt.find('>');
        if (gt == std::string_view::npos) {
          sep = fmt;
          trailing = {};
        } else {
          sep = fmt.substr(0, gt);
          trailing = fmt.substr(gt + 1);
        }
        fmt = {};
        putDefault(v);
        break;
      }
      // Drops this value and the ones after it; the rest of the format is still handled below the
      // loop.
      case '!': stop = true; break;
      default:
        putLetterMessage("<invalid-format-in-conprintf(%", letter);
        stop = true;
        break;
    }
    if (stop) break;
  }
  if (closed) conWriteText(trailing);
  if (fmt.empty()) return;
  putLiteral(fmt);
  if (fmt.empty()) return;
  if (fmt.size() == 1) {
    conWriteText(kStray);
    return;
  }
  FmtNum ws, ps;
  if (!parseDirective(fmt, ws, ps)) {
    conWriteText(kStray);
    return;
  }
  const char letter = fmt.front();
  fmt.remove_prefix(1);
  // No values are left, so '|' and '!' pass the remaining text through. This is how conwriteln()
  // without arguments gets its newline from "%|\n".
  if (letter == '!' || letter == '|') {
    conWriteText(fmt);
  } else if (letter == '<') {
    const size_t gt = fmt.find('>');
    if (gt != std::string_view::npos) conWriteText(fmt.substr(gt + 1));
  } else {
    putLetterMessage("<orphan-format-in-conprintf(%", letter);
  }
}

// ---- value writers

void conPutPadded(std::string_view text, char align, char lfill, char rfill, int32_t width, int32_t prec) {
  if (prec > 0 && text.size() > static_cast<size_t>(prec)) text = text.substr(0, static_cast<size_t>(prec));
  const size_t len = text.size();
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  if (len >= w) {
    conWriteText(text);
    return;
  }
  const size_t fill = w - len;
  const std::string_view lf(&lfill, 1), rf(&rfill, 1);
  if (align == '+') {
    // An odd fill puts the spare one on the right: a fill of 3 gives 1 on the left and 2 on the
    // right.
    const size_t left = fill / 2;
    for (size_t i = 0; i < left; ++i) conWriteText(lf);
    conWriteText(text);
    for (size_t i = left; i < fill; ++i) conWriteText(rf);
  } else if (align == '-') {
    conWriteText(text);
    for (size_t i = 0; i < fill; ++i) conWriteText(rf);
  } else {
    for (size_t i = 0; i < fill; ++i) conWriteText(lf);
    conWriteText(text);
  }
}

static void conPutNumber(std::string_view text, char align, char lfill, char rfill, int32_t width, int32_t prec) {
  conPutPadded(text, align, lfill, rfill, width, prec);
}

void conPutUint64(uint64_t v, char align, char lfill, char rfill, int32_t width, int32_t prec) {
  char buf[32];
  size_t pos = sizeof buf;
  // Digits come out lowest first, so the buffer is filled from its end. Testing after the first
  // digit makes 0 print as "0".
  do {
    buf[--pos] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  conPutNumber(std::string_view(buf + pos, sizeof buf - pos), align, lfill, rfill, width, prec);
}

void conPutHex64(uint64_t v, bool upper, char align, char lfill, char rfill, int32_t width, int32_t prec) {
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buf[32];
  size_t pos = sizeof buf;
  do {
    buf[--pos] = digits[v & 15];
    v >>= 4;
  } while (v != 0);
  conPutNumber(std::string_view(buf + pos, sizeof buf - pos), align, lfill, rfill, width, prec);
}

void conPutFloat(double v, char align, char lfill, char rfill, int32_t width, int32_t prec) {
  char cfmt[32];
  int n = 0;
  // Builds a printf format such as "%-8.3g". With 10 digits each for width and precision it needs
  // 24 bytes, terminator included, so cfmt has room.
  cfmt[n++] = '%';
  if (width > 0 && align == '-') cfmt[n++] = '-';
  if (width > 0) n += std::snprintf(cfmt + n, sizeof cfmt - static_cast<size_t>(n), "%d", width);
  if (prec > 0) n += std::snprintf(cfmt + n, sizeof cfmt - static_cast<size_t>(n), ".%d", prec);
  cfmt[n++] = 'g';
  cfmt[n] = 0;

  thread_local std::vector<char> fbuf;
  try {
    if (fbuf.empty()) fbuf.resize(256);
    int len = std::snprintf(fbuf.data(), fbuf.size(), cfmt, v);
    if (len < 0) return;
    // snprintf returns the length the full text needs, so a result that reaches the buffer size
    // was cut and is printed again into a larger buffer.
    if (static_cast<size_t>(len) >= fbuf.size()) {
      fbuf.resize(static_cast<size_t>(len) + 2);
      len = std::snprintf(fbuf.data(), fbuf.size(), cfmt, v);
      if (len < 0) return;
    }
    char *t = fbuf.data();
    const size_t tl = static_cast<size_t>(len);
    // snprintf padded with blanks, and a '0' fill overwrites them. For -1.5 in width 8 there are 4
    // leading blanks, and moving the sign to the front gives "-00001.5", still 8 bytes.
    if (lfill == '0') {
      size_t lead = 0;
      while (lead < tl && t[lead] == ' ') ++lead;
      if (lead > 0 && lead < tl && t[lead] == '-') {
        // The sign goes first and the zeros after it; the text keeps its length.
        t[0] = '-';
        for (size_t i = 1; i <= lead; ++i) t[i] = '0';
      } else {
        for (size_t i = 0; i < lead; ++i) t[i] = '0';
      }
    }
    if (rfill == '0') {
      for (size_t i = tl; i > 0 && t[i - 1] == ' '; --i) t[i - 1] = '0';
    }
    // The precision is already applied; passing it on would make conPutPadded cut the text to that
    // many bytes, so 0 goes instead.
    conPutNumber(std::string_view(t, tl), align, lfill, rfill, width, 0);
  } catch (const std::bad_alloc &) {
    QZ_FATAL("out of memory");
  }
}

}  // namespace qz
