// The terminal renderer: turns the console's active screen buffer into the bytes that bring a
// terminal from what it last showed to that screen. It remembers what it sent (cells, colours,
// cursor, title, palette) and sends only the difference: for each changed run a cursor move
// (CUP), the colour change (SGR) and the characters in UTF-8.
//
// Cells are drawn as the console defines them: a wide character sits in a cell marked
// COMMON_LVB_LEADING_BYTE followed by its continuation cell (COMMON_LVB_TRAILING_BYTE), which is
// not drawn on its own; a surrogate pair in two cells is one character; a zero-width character
// is drawn on the cell before it and its own cell blank. Control characters never reach the
// terminal, nor do characters that reorder or hide the text around them: U+0000 is a blank, every
// other cell shows what conShownChar gives (C0 controls as their code page 437 pictures, C1
// controls, bidirectional formatting characters and U+FEFF as U+FFFD, a name's stand-ins as the
// characters they stand for), unpaired surrogates U+FFFD. The title drops C0 and C1 controls and
// shows the rest the same way. Console colours keep the console's bit order (1 blue, 4 red); the
// renderer swaps them into ANSI order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"

// What the renderer draws: a copy of the active buffer and the console state around it.
struct TermScreen {
  SHORT cols = 0;
  SHORT rows = 0;
  std::vector<CHAR_INFO> cells;  // cols x rows, row-major
  COORD cursor{0, 0};
  bool cursorVisible = false;
  int cursorShape = 0;  // DECSCUSR parameter: 0 the terminal's default, 1 block, 3 underline ...
  std::u16string title;
  COLORREF palette[16] = {};
  unsigned long long beeps = 0;  // beeps sounded since the start of the run
  int progressState = 0;         // taskbar progress as "OSC 9;4" states: 0 none, 1 normal ...
  int progressPercent = 0;
};

struct TermRenderOptions {
  bool noColor = false;    // NO_COLOR: no colours, reverse video where the background is brighter
  bool trueColor = false;  // COLORTERM=truecolor/24bit: changed palette slots drawn as RGB
  bool progress = false;   // the terminal shows taskbar progress ("OSC 9;4")
};

// The console's default colour table (0x00BBGGRR), the start value of every palette slot.
extern const COLORREF kConsoleDefaultPalette[16];

class TermRenderer {
 public:
  explicit TermRenderer(TermRenderOptions options = {});

  // The terminal's size. The next frame clears the terminal and draws everything.
  void resize(int rows, int cols);
  // The terminal shows nothing known (just entered, continued after a stop): the next frame
  // clears and draws everything; the cursor counts as hidden and in its default shape.
  void invalidate();
  // Appends to `out` the bytes of one frame.
  void render(const TermScreen& screen, std::string& out);
  // Palette slots (console order) the frame sent with "OSC 4" and not yet reset.
  uint16_t paletteSlotsSet() const { return paletteSet_; }
  // Whether the terminal shows progress that must be cleared when it is given back.
  bool progressShown() const { return progressSent_ != 0; }

 private:
  struct Sgr {
    bool known = false;
    WORD attr = 0;
  };
  void drawRow(const TermScreen& screen, int y, int width, std::string& out);
  void emitCluster(const CHAR_INFO* row, int s, int e, std::string& out);
  void moveTo(int x, int y, std::string& out);
  void setAttr(WORD attr, const TermScreen& screen, std::string& out);
  void appendColour(std::string& out, int slot, bool background, const TermScreen& screen) const;
  void sendPalette(const TermScreen& screen, std::string& out);

  TermRenderOptions options_;
  int rows_ = 0;
  int cols_ = 0;
  bool full_ = true;
  std::vector<CHAR_INFO> sent_;  // rows_ x cols_: what the terminal shows
  std::vector<char> changed_;    // per cell of the row being drawn: it is drawn again
  std::vector<char> contNow_;    // per cell: continues the character before it, now
  std::vector<char> contWas_;    // the same in what the terminal shows
  Sgr sgr_;
  int curX_ = -1;  // where the terminal's cursor is, -1 when not known
  int curY_ = -1;
  bool cursorShown_ = false;
  int cursorShape_ = 0;
  COORD cursorSent_{-1, -1};
  bool titleKnown_ = false;
  std::u16string titleSent_;
  COLORREF paletteSent_[16];
  uint16_t paletteSet_ = 0;
  uint16_t trueColorSlots_ = 0;  // slots drawn as RGB in the last frame
  bool beepsKnown_ = false;
  unsigned long long beepsSent_ = 0;
  int progressSent_ = 0;
  int percentSent_ = 0;
};
