// The terminal renderer: changed cells to CUP, SGR and UTF-8.
#include "platform/term_render.h"
#include "platform/wstr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

const COLORREF kConsoleDefaultPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

namespace {

constexpr WORD kLead = COMMON_LVB_LEADING_BYTE;
constexpr WORD kTrail = COMMON_LVB_TRAILING_BYTE;
constexpr WORD kDrawnAttr = 0x00FF | COMMON_LVB_REVERSE_VIDEO | COMMON_LVB_UNDERSCORE;
constexpr char32_t kReplacement = 0xFFFD;

bool isControl(WCHAR c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// A character drawn on the cell before it (combining mark, joiner, variation selector). One that
// shows as something else (a control, a bidirectional formatting character) keeps its own cell.
bool isZeroWidth(WCHAR c) {
  return !isHighSurrogate(c) && !isLowSurrogate(c) && conCharWidth(c) == 0 && conShownChar(c) == c;
}

bool sameCell(const CHAR_INFO& a, const CHAR_INFO& b) {
  return a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
}

// Whether cell x continues the character that starts before it.
bool continues(const CHAR_INFO* row, int x) {
  if (x <= 0) return false;
  WCHAR c = row[x].Char.UnicodeChar, p = row[x - 1].Char.UnicodeChar;
  if ((row[x].Attributes & kTrail) && (row[x - 1].Attributes & kLead) && !(row[x - 1].Attributes & kTrail) &&
      conCellWidth(p) == 2)
    return true;
  if (isLowSurrogate(c) && isHighSurrogate(p)) return true;
  return isZeroWidth(c) && !(row[x].Attributes & kTrail);
}

void appendInt(std::string& out, int v) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%d", v);
  out.append(buf, size_t(n));
}

// Console colour index (1 blue, 4 red) to the ANSI index (1 red, 4 blue).
int ansiIndex(int slot) { return (slot & 8) | ((slot & 1) << 2) | (slot & 2) | ((slot & 4) >> 2); }

int luminance(COLORREF c) {
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return 299 * r + 587 * g + 114 * b;
}

void appendHex2(std::string& out, int v) {
  static const char digits[] = "0123456789abcdef";
  out += digits[(v >> 4) & 15];
  out += digits[v & 15];
}

}  // namespace

TermRenderer::TermRenderer(TermRenderOptions options) : options_(options) {
  std::copy(std::begin(kConsoleDefaultPalette), std::end(kConsoleDefaultPalette), paletteSent_);
}

void TermRenderer::resize(int rows, int cols) {
  rows_ = std::max(rows, 0);
  cols_ = std::max(cols, 0);
  sent_.assign(size_t(rows_) * size_t(cols_), CHAR_INFO{});
  full_ = true;
}

void TermRenderer::invalidate() {
  full_ = true;
  cursorShown_ = false;
  cursorShape_ = 0;
  cursorSent_ = {-1, -1};
  titleKnown_ = false;
  beepsKnown_ = false;
  paletteSet_ = 0;
  progressSent_ = percentSent_ = 0;
  std::copy(std::begin(kConsoleDefaultPalette), std::end(kConsoleDefaultPalette), paletteSent_);
}

void TermRenderer::moveTo(int x, int y, std::string& out) {
  if (x == curX_ && y == curY_) return;
  out += "\x1b[";
  appendInt(out, y + 1);
  out += ';';
  appendInt(out, x + 1);
  out += 'H';
  curX_ = x;
  curY_ = y;
}

void TermRenderer::appendColour(std::string& out, int slot, bool background, const TermScreen& screen) const {
  if (trueColorSlots_ & (1u << slot)) {
    COLORREF c = screen.palette[slot];
    out += background ? "48;2;" : "38;2;";
    appendInt(out, c & 0xFF);
    out += ';';
    appendInt(out, (c >> 8) & 0xFF);
    out += ';';
    appendInt(out, (c >> 16) & 0xFF);
    return;
  }
  int ansi = ansiIndex(slot);
  int base = background ? (ansi >= 8 ? 100 : 40) : (ansi >= 8 ? 90 : 30);
  appendInt(out, base + (ansi & 7));
}

void TermRenderer::setAttr(WORD attr, const TermScreen& screen, std::string& out) {
  attr &= kDrawnAttr;
  if (options_.noColor) {
    // Without colours only reverse video tells a bar from its surroundings.
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x0F;
    bool bright = luminance(screen.palette[bg]) > luminance(screen.palette[fg]);
    WORD reduced = attr & COMMON_LVB_UNDERSCORE;
    if (bool(attr & COMMON_LVB_REVERSE_VIDEO) != bright) reduced |= COMMON_LVB_REVERSE_VIDEO;
    attr = reduced;
  }
  if (sgr_.known && sgr_.attr == attr) return;
  bool rev = attr & COMMON_LVB_REVERSE_VIDEO, ul = attr & COMMON_LVB_UNDERSCORE;
  bool wasRev = sgr_.attr & COMMON_LVB_REVERSE_VIDEO, wasUl = sgr_.attr & COMMON_LVB_UNDERSCORE;
  bool reset = !sgr_.known || (wasRev && !rev) || (wasUl && !ul);
  std::string params;
  auto add = [&params](auto&& fn) {
    if (!params.empty()) params += ';';
    fn();
  };
  if (reset) add([&] { params += '0'; });
  if (!options_.noColor) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x0F;
    if (reset || fg != (sgr_.attr & 0x0F)) add([&] { appendColour(params, fg, false, screen); });
    if (reset || bg != ((sgr_.attr >> 4) & 0x0F)) add([&] { appendColour(params, bg, true, screen); });
  }
  if (rev && (reset || !wasRev)) add([&] { params += '7'; });
  if (ul && (reset || !wasUl)) add([&] { params += '4'; });
  out += "\x1b[";
  out += params;
  out += 'm';
  sgr_ = {true, attr};
}

// Draws the cells s..e-1 of a row, which hold one character and what continues it.
void TermRenderer::emitCluster(const CHAR_INFO* row, int s, int e, std::string& out) {
  const CHAR_INFO& cell = row[s];
  WCHAR c = cell.Char.UnicodeChar;
  char32_t cp = c;
  int columns = 1;  // columns the base character takes
  int used = 1;     // cells the base character covers
  if (cell.Attributes & kTrail) {
    cp = u' ';  // a continuation cell whose character was overwritten
  } else if (c == 0) {
    cp = u' ';
  } else if (WCHAR shown = conShownChar(c); shown != c) {
    cp = shown;
  } else if (isHighSurrogate(c) && e > s + 1 && isLowSurrogate(row[s + 1].Char.UnicodeChar)) {
    cp = joinSurrogates(c, row[s + 1].Char.UnicodeChar);
    int w = conCharWidth(cp);
    if (w == 0) cp = kReplacement;
    columns = w == 2 ? 2 : 1;
    used = 2;
  } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
    cp = kReplacement;
  } else {
    int w = conCharWidth(c);
    if (w == 2) {
      if (e > s + 1 && (row[s + 1].Attributes & kTrail)) {
        columns = 2;
        used = 2;
      } else {
        cp = kReplacement;  // no continuation cell: drawn narrow rather than shifting the row
      }
    } else if (w == 0) {
      cp = u' ';  // a zero-width character with nothing before it
    }
  }
  appendUtf8(out, cp);
  for (int j = s + used; j < e; ++j)
    if (isZeroWidth(row[j].Char.UnicodeChar)) appendUtf8(out, row[j].Char.UnicodeChar);
  // The cells the character does not cover are drawn blank, so that columns stay aligned.
  out.append(size_t(e - s - columns), ' ');
  // After anything but one plain cell the terminal may disagree about the width: the next run
  // positions itself.
  curX_ = (columns == 1 && e == s + 1) ? s + 1 : -1;
}

void TermRenderer::drawRow(const TermScreen& screen, int y, int width, std::string& out) {
  const CHAR_INFO* now = &screen.cells[size_t(y) * size_t(screen.cols)];
  CHAR_INFO* was = &sent_[size_t(y) * size_t(cols_)];
  if (!full_ && std::memcmp(now, was, sizeof(CHAR_INFO) * size_t(width)) == 0) return;

  // Which cells continue the character before them, in what the row holds now and in what the
  // terminal shows.
  contNow_.resize(size_t(width));
  contWas_.resize(size_t(width));
  for (int x = 0; x < width; ++x) {
    contNow_[size_t(x)] = continues(now, x);
    contWas_[size_t(x)] = !full_ && continues(was, x);
  }
  std::vector<char>& changed = changed_;
  changed.assign(static_cast<size_t>(width), 0);
  for (int x = 0; x < width; ++x) changed[size_t(x)] = full_ || !sameCell(now[x], was[x]);
  // A change inside a character (its continuation, a mark on it) redraws the whole character.
  auto inside = [this](int x) { return contNow_[size_t(x)] || contWas_[size_t(x)]; };
  for (int x = width - 1; x > 0; --x)
    if (changed[size_t(x)] && inside(x)) changed[size_t(x - 1)] = 1;
  for (int x = 0; x + 1 < width; ++x)
    if (changed[size_t(x)] && inside(x + 1)) changed[size_t(x + 1)] = 1;

  for (int x = 0; x < width;) {
    int s = x, e = x + 1;
    while (e < width && contNow_[size_t(e)]) ++e;
    if (std::find(changed.begin() + s, changed.begin() + e, 1) != changed.begin() + e) {
      moveTo(s, y, out);
      setAttr(now[s].Attributes, screen, out);
      emitCluster(now, s, e, out);
      std::copy(now + s, now + e, was + s);
    }
    x = e;
  }
}

void TermRenderer::sendPalette(const TermScreen& screen, std::string& out) {
  if (options_.noColor) return;
  uint16_t overridden = 0;
  for (int i = 0; i < 16; ++i)
    if (screen.palette[i] != kConsoleDefaultPalette[i]) overridden |= uint16_t(1u << i);
  if (options_.trueColor) {
    // Changed slots are drawn as RGB and the terminal's palette is left alone.
    if (overridden != trueColorSlots_ ||
        std::any_of(std::begin(screen.palette), std::end(screen.palette),
                    [&](const COLORREF& c) { return c != paletteSent_[&c - screen.palette]; })) {
      trueColorSlots_ = overridden;
      std::copy(std::begin(screen.palette), std::end(screen.palette), paletteSent_);
      full_ = true;
    }
    return;
  }
  for (int i = 0; i < 16; ++i) {
    COLORREF c = screen.palette[i];
    if (c == paletteSent_[i]) continue;
    out += "\x1b]";
    if (c == kConsoleDefaultPalette[i] && (paletteSet_ & (1u << i))) {
      out += "104;";
      appendInt(out, ansiIndex(i));
      paletteSet_ &= uint16_t(~(1u << i));
    } else {
      out += "4;";
      appendInt(out, ansiIndex(i));
      out += ";rgb:";
      appendHex2(out, c & 0xFF);
      out += '/';
      appendHex2(out, (c >> 8) & 0xFF);
      out += '/';
      appendHex2(out, (c >> 16) & 0xFF);
      paletteSet_ |= uint16_t(1u << i);
    }
    out += "\x1b\\";
    paletteSent_[i] = c;
  }
}

void TermRenderer::render(const TermScreen& screen, std::string& out) {
  sendPalette(screen, out);
  if (full_) cursorShown_ = true;  // hidden below, whatever the terminal showed

  std::string cells;
  if (full_) {
    cells += "\x1b[0m\x1b[H\x1b[2J";
    sgr_ = {};
    curX_ = curY_ = 0;
  }
  int height = std::min<int>(rows_, screen.rows);
  int width = std::min<int>(cols_, screen.cols);
  for (int y = 0; y < height; ++y) drawRow(screen, y, width, cells);
  full_ = false;

  bool wantShown = screen.cursorVisible && screen.cursor.X >= 0 && screen.cursor.Y >= 0 &&
                   screen.cursor.X < cols_ && screen.cursor.Y < rows_;
  bool moved = screen.cursor.X != cursorSent_.X || screen.cursor.Y != cursorSent_.Y;
  if (cursorShown_ && (!cells.empty() || moved || !wantShown)) {
    out += "\x1b[?25l";
    cursorShown_ = false;
  }
  out += cells;

  if (!titleKnown_ || screen.title != titleSent_) {
    if (titleKnown_ || !screen.title.empty()) {
      out += "\x1b]2;";
      for (size_t i = 0; i < screen.title.size(); ++i) {
        WCHAR c = screen.title[i];
        if (isControl(c)) continue;
        char32_t cp = conShownChar(c);
        if (isHighSurrogate(c) && i + 1 < screen.title.size() && isLowSurrogate(screen.title[i + 1]))
          cp = joinSurrogates(c, screen.title[++i]);
        else if (isHighSurrogate(c) || isLowSurrogate(c))
          cp = kReplacement;
        appendUtf8(out, cp);
      }
      out += "\x1b\\";
    }
    titleKnown_ = true;
    titleSent_ = screen.title;
  }

  if (!beepsKnown_) {
    beepsKnown_ = true;
    beepsSent_ = screen.beeps;
  }
  // A burst of beeps sounds once or twice, not for seconds.
  for (int n = 0; beepsSent_ < screen.beeps; ++beepsSent_)
    if (n++ < 2) out += '\a';

  if (options_.progress &&
      (screen.progressState != progressSent_ || (screen.progressState && screen.progressPercent != percentSent_))) {
    out += "\x1b]9;4;";
    appendInt(out, screen.progressState);
    out += ';';
    appendInt(out, screen.progressPercent);
    out += '\a';
    progressSent_ = screen.progressState;
    percentSent_ = screen.progressPercent;
  }

  if (screen.cursorShape != cursorShape_) {
    out += "\x1b[";
    appendInt(out, screen.cursorShape);
    out += " q";
    cursorShape_ = screen.cursorShape;
  }
  if (wantShown && !cursorShown_) {
    moveTo(screen.cursor.X, screen.cursor.Y, out);
    out += "\x1b[?25h";
    cursorShown_ = true;
  }
  cursorSent_ = screen.cursor;
}
