// Inside the console: the records shared by the console's files (buffers, the model, the input
// queue) and the interface of its back ends. Not for use outside platform/.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/handles.h"
#include "platform/term_render.h"

namespace conmodel {

// The smallest buffer the program works with; a smaller terminal shows its top-left part.
constexpr SHORT kMinCols = 80;
constexpr SHORT kMinRows = 25;

// One screen buffer. Fields are guarded by the model's lock.
class ScreenBuffer : public HandleObject {
 public:
  ScreenBuffer(SHORT cols, SHORT rows);
  // Keeps the top-left cells; new cells are blanks in the buffer's attribute.
  void resize(SHORT cols, SHORT rows);
  CHAR_INFO& at(int x, int y) { return cells[size_t(y) * size_t(cols) + size_t(x)]; }

  SHORT cols;
  SHORT rows;
  std::vector<CHAR_INFO> cells;
  COORD cursor{0, 0};
  CONSOLE_CURSOR_INFO cursorInfo{25, TRUE};
  int cursorShape = 0;  // DECSCUSR parameter; -1 follows cursorInfo.dwSize
  WORD attr = 0x07;
  DWORD mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  std::u16string escape;  // an escape sequence not finished by the last WriteConsole call
};

// What the model tells its back end. Called with the model's lock held: implementations take
// no lock that is held while the model's lock is taken.
class Backend {
 public:
  virtual ~Backend() = default;
  // The shown screen changed (cells, cursor, title, palette, a beep).
  virtual void screenChanged() = 0;
  // The program switched the alternate screen: the terminal is taken over or given back.
  virtual void alternateScreen(bool on) = 0;
  // Mouse input was switched on or off in the input mode.
  virtual void mouseInput(bool on) = 0;
  // The program asks for another terminal size.
  virtual void requestSize(SHORT cols, SHORT rows) = 0;
  // The program asks the terminal to maximise its window, or to give it its size from before.
  virtual void requestMaximised(bool) {}
  // Unread input is dropped.
  virtual void flushInput() = 0;
  // Before the program takes the terminal over: waits for a line typed on it.
  virtual void waitForEnter() = 0;
  // Text (UTF-8) for the terminal's clipboard.
  virtual void copyToClipboard(const std::string& utf8) = 0;
  // A child program in the foreground (conHandOverTerminal and its relatives).
  virtual void handOver() {}
  virtual void childRunning(int) {}
  virtual bool pauseOnMainScreen(std::string_view) { return false; }
  virtual void takeBack(bool) {}
};

// The console. Everything here is guarded by `lock` ("the model lock").
struct Model {
  std::mutex lock;
  std::vector<std::weak_ptr<ScreenBuffer>> buffers;
  std::shared_ptr<ScreenBuffer> active;
  std::shared_ptr<ScreenBuffer> standard;  // the buffer behind STD_OUTPUT_HANDLE
  HANDLE hStdOut = nullptr;
  HANDLE hStdIn = nullptr;
  SHORT termCols = kMinCols;  // the terminal's own size, which may be below the minimum
  SHORT termRows = kMinRows;
  int pixelWidth = 0;  // the terminal in pixels, 0 when it does not tell
  int pixelHeight = 0;
  std::u16string title;
  COLORREF palette[16];
  bool alternateScreen = false;
  // Mouse reporting follows the mouse bit of the input mode once the program has set the mode.
  bool mouseInput = false;
  COORD sizeAsked{0, 0};
  bool maximisedAsked = false;  // the terminal was last asked to maximise its window
  unsigned long long beeps = 0;
  std::string clipboardSent;  // the last text handed to the terminal's clipboard (tests read it)
  int progressState = 0;  // "OSC 9;4" state: 0 none, 1 normal, 2 error, 3 indeterminate, 4 paused
  int progressPercent = 0;
  std::vector<PHANDLER_ROUTINE> handlers;
  Backend* backend = nullptr;

  SHORT bufferCols() const { return termCols < kMinCols ? kMinCols : termCols; }
  SHORT bufferRows() const { return termRows < kMinRows ? kMinRows : termRows; }
  // Tells the back end when the buffer is the one shown.
  void changed(const ScreenBuffer* buffer) {
    if (buffer == active.get()) backend->screenChanged();
  }
};

Model& model();
// The headless back end: counts beeps, remembers the alternate screen, shows nothing.
Backend& headlessBackend();

// The terminal changed its size: every buffer follows and, when asked to announce it and the
// size differs from before, a WINDOW_BUFFER_SIZE_EVENT is queued. Takes the model lock.
void terminalResized(SHORT cols, SHORT rows, int pixelWidth, int pixelHeight, bool announce);
// Copies the active buffer and the console state for the renderer. Takes the model lock.
void snapshot(TermScreen& screen);
// Calls the control handlers, last added first, until one handles the event.
BOOL callCtrlHandlers(DWORD ctrlType);

// The input mode a console starts with.
constexpr DWORD kDefaultInputMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                    ENABLE_MOUSE_INPUT | ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE |
                                    ENABLE_EXTENDED_FLAGS;

// The input queue. Its own lock, so that writers on other threads never wait for drawing.
class InputQueue : public HandleObject {
 public:
  InputQueue() : HandleObject(HandleKind::ConsoleInput) {}
  [[nodiscard]] DWORD wait(DWORD milliseconds) override;
  void push(const INPUT_RECORD* records, size_t n);
  size_t read(INPUT_RECORD* out, size_t n, bool remove, bool block);
  size_t count();
  void clear();
  DWORD mode();
  void setMode(DWORD mode);
  // Readers blocked without a time limit on the empty queue.
  bool readerWaiting();

 private:
  // Blocks until a record is there, counted as a waiting reader meanwhile.
  void waitForRecord(std::unique_lock<std::mutex>& lock);

  std::mutex lock_;  // guards records_, mode_ and waiting_
  int waiting_ = 0;
  std::condition_variable ready_;
  std::deque<INPUT_RECORD> records_;
  DWORD mode_ = kDefaultInputMode;
};

std::shared_ptr<InputQueue> inputQueue();

}  // namespace conmodel
