// The console model: buffers, the input queue, resizing, snapshots and the headless back end.
#include "platform/console_model.h"

#include <atomic>

#include <algorithm>
#include <chrono>

#include "platform/keydecode.h"
#include "platform/winerror.h"

namespace conmodel {

namespace {

// Ignores what it is told, so without a terminal the effects of a call are seen in the model's own
// fields, such as `beeps`, `alternateScreen` and `sizeAsked`.
class Headless : public Backend {
 public:
  void screenChanged() override {}
  void alternateScreen(bool) override {}
  void mouseInput(bool) override {}
  void requestSize(SHORT, SHORT) override {}
  void flushInput() override {}
  void waitForEnter() override {}
  void copyToClipboard(const std::string&) override {}
};

Headless headless;

}  // namespace

Backend& headlessBackend() { return headless; }

// The first call builds the model, and the language makes that first call safe from several
// threads at once. The headless back end is set here so that `backend` can be called before a real
// one is installed.
Model& model() {
  static Model* instance = [] {
    auto* m = new Model;  // never destroyed: exit handlers and other threads may still use it
    std::copy(std::begin(kConsoleDefaultPalette), std::end(kConsoleDefaultPalette), m->palette);
    m->backend = &headless;
    return m;
  }();
  return *instance;
}

std::shared_ptr<InputQueue> inputQueue() {
  // The shared pointer itself is never freed, so the queue outlives the handles to it and stays
  // usable while the program exits.
  static auto* queue = new std::shared_ptr<InputQueue>(std::make_shared<InputQueue>());
  return *queue;
}

ScreenBuffer::ScreenBuffer(SHORT c, SHORT r)
    : HandleObject(HandleKind::ConsoleOutput), cols(c), rows(r), cells(size_t(c) * size_t(r), CHAR_INFO{}) {
  // `attr` is declared after `cells` but already has its default here, since member initialisers
  // run before the constructor's body.
  for (auto& cell : cells) {
    cell.Char.UnicodeChar = u' ';
    cell.Attributes = attr;
  }
}

// The caller holds the model lock, and both sizes must be at least 1: the cursor is clamped to
// size - 1, which would be -1 for an empty buffer.
void ScreenBuffer::resize(SHORT c, SHORT r) {
  if (c == cols && r == rows) return;
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = u' ';
  blank.Attributes = attr;
  std::vector<CHAR_INFO> next(size_t(c) * size_t(r), blank);
  // Rows are copied one by one because the row length changes: going from 80 to 100 columns, row 1
  // moves from index 80 to index 100. Only the smaller of both widths and heights is copied.
  for (int y = 0; y < std::min(r, rows); ++y)
    std::copy_n(&cells[size_t(y) * size_t(cols)], std::min(c, cols), &next[size_t(y) * size_t(c)]);
  cells.swap(next);
  cols = c;
  rows = r;
  cursor.X = std::min<SHORT>(cursor.X, SHORT(c - 1));
  cursor.Y = std::min<SHORT>(cursor.Y, SHORT(r - 1));
}

void terminalResized(SHORT cols, SHORT rows, int pixelWidth, int pixelHeight, bool announce) {
  Model& m = model();
  COORD size;
  bool differs;
  {
    std::lock_guard lock(m.lock);
    // Taken before the terminal size is stored, as bufferCols() and bufferRows() are computed from
    // it.
    SHORT oldCols = m.bufferCols(), oldRows = m.bufferRows();
    m.termCols = std::max<SHORT>(cols, 1);
    m.termRows = std::max<SHORT>(rows, 1);
    m.pixelWidth = pixelWidth;
    m.pixelHeight = pixelHeight;
    size = {m.bufferCols(), m.bufferRows()};
    // Compares buffer sizes, not terminal sizes. A terminal going from 60x20 to 70x22 keeps the
    // 80x25 minimum both times, so no event is queued.
    differs = size.X != oldCols || size.Y != oldRows;
    // The list holds weak pointers, so buffers that are gone leave expired entries behind; they
    // are swept out here.
    m.buffers.erase(std::remove_if(m.buffers.begin(), m.buffers.end(), [](auto& w) { return w.expired(); }),
                    m.buffers.end());
    for (auto& weak : m.buffers)
      if (auto b = weak.lock()) b->resize(size.X, size.Y);
    // Forgets the last size request, so that SetConsoleScreenBufferSize may pass the same size to
    // the terminal again.
    m.sizeAsked = {0, 0};
    m.backend->screenChanged();
  }
  // Queued after the model lock is released, so the model lock and the queue's lock are not held
  // together.
  if (differs && announce) {
    INPUT_RECORD event = inputWindowSizeRecord(size.X, size.Y);
    inputQueue()->push(&event, 1);
  }
}

void snapshot(TermScreen& screen) {
  Model& m = model();
  std::lock_guard lock(m.lock);
  std::copy(std::begin(m.palette), std::end(m.palette), screen.palette);
  screen.title = m.title;
  screen.beeps = m.beeps;
  screen.progressState = m.progressState;
  screen.progressPercent = m.progressPercent;
  ScreenBuffer* b = m.active.get();
  // No buffer is shown until GetStdHandle or SetConsoleActiveScreenBuffer sets one. The renderer
  // then gets a 0x0 screen, and the cursor's position and shape keep their earlier values.
  if (!b) {
    screen.cols = screen.rows = 0;
    screen.cells.clear();
    screen.cursorVisible = false;
    return;
  }
  screen.cols = b->cols;
  screen.rows = b->rows;
  screen.cells = b->cells;
  screen.cursor = b->cursor;
  screen.cursorVisible = b->cursorInfo.bVisible;
  // A shape set by an escape sequence wins. At -1 the shape comes from the cursor's height in
  // percent: 50 and more gives 1 (a block), less gives 3 (an underline), so a height of 25 shows
  // an underline.
  screen.cursorShape = b->cursorShape >= 0 ? b->cursorShape : (b->cursorInfo.dwSize >= 50 ? 1 : 3);
}

BOOL callCtrlHandlers(DWORD ctrlType) {
  std::vector<PHANDLER_ROUTINE> handlers;
  {
    Model& m = model();
    std::lock_guard lock(m.lock);
    // The handlers run on a copy and without the lock. They may call console functions, which take
    // the same non-recursive mutex, or change the list while it is being walked.
    handlers = m.handlers;
  }
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
    if ((*it)(ctrlType)) return TRUE;
  return FALSE;
}

// ---- The input queue ----

DWORD InputQueue::wait(DWORD milliseconds) {
  // Waits for a record without removing it. Only the wait without a limit goes through
  // waitForRecord() and counts for readerWaiting(); a timed one does not.
  std::unique_lock lock(lock_);
  auto ready = [this] { return !records_.empty(); };
  if (milliseconds == INFINITE)
    waitForRecord(lock);
  else if (!ready_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
    return WAIT_TIMEOUT;
  return WAIT_OBJECT_0;
}

void InputQueue::push(const INPUT_RECORD* records, size_t n) {
  if (!n) return;
  {
    std::lock_guard lock(lock_);
    records_.insert(records_.end(), records, records + n);
  }
  // Wakes every waiter: wait() leaves the record in place and read() may remove it, so waking just
  // one could leave another asleep beside a record it can use. Each waiter checks the queue again
  // under the lock.
  ready_.notify_all();
}

size_t InputQueue::read(INPUT_RECORD* out, size_t n, bool remove, bool block) {
  std::unique_lock lock(lock_);
  if (block) waitForRecord(lock);
  // Without `block` the queue may be empty; then k is 0 and `out` is left untouched.
  size_t k = std::min(n, records_.size());
  std::copy_n(records_.begin(), k, out);
  if (remove) records_.erase(records_.begin(), records_.begin() + std::ptrdiff_t(k));
  return k;
}

void InputQueue::waitForRecord(std::unique_lock<std::mutex>& lock) {
  if (!records_.empty()) return;
  // The caller passes the lock held. The wait releases it while sleeping, which is when
  // readerWaiting() can see the raised count.
  ++waiting_;
  ready_.wait(lock, [this] { return !records_.empty(); });
  --waiting_;
}

bool InputQueue::readerWaiting() {
  std::lock_guard lock(lock_);
  // After a push the count stays raised until the reader has woken, so the queue must also be
  // empty for the reader to be truly stuck.
  return waiting_ > 0 && records_.empty();
}

size_t InputQueue::count() {
  std::lock_guard lock(lock_);
  return records_.size();
}

void InputQueue::clear() {
  std::lock_guard lock(lock_);
  records_.clear();
}

DWORD InputQueue::mode() {
  std::lock_guard lock(lock_);
  return mode_;
}

void InputQueue::setMode(DWORD mode) {
  std::lock_guard lock(lock_);
  mode_ = mode;
}

}  // namespace conmodel

using namespace conmodel;

// ---- The headless back end's controls ----

void conHeadlessReset(SHORT cols, SHORT rows) {
  Model& m = model();
  HANDLE out, in;
  {
    // Handles and buffers are detached under the lock, and the handles are closed only after it is
    // released. The back end pointer is not changed. The next GetStdHandle call makes a new
    // standard buffer in the size set here.
    std::lock_guard lock(m.lock);
    out = m.hStdOut;
    in = m.hStdIn;
    m.hStdOut = m.hStdIn = nullptr;
    m.active.reset();
    m.standard.reset();
    m.buffers.clear();
    m.title.clear();
    std::copy(std::begin(kConsoleDefaultPalette), std::end(kConsoleDefaultPalette), m.palette);
    m.alternateScreen = false;
    m.mouseInput = false;
    m.sizeAsked = {0, 0};
    m.maximisedAsked = false;
    m.beeps = 0;
    m.clipboardSent.clear();
    m.progressState = m.progressPercent = 0;
    m.handlers.clear();
    m.termCols = std::max<SHORT>(cols, 1);
    m.termRows = std::max<SHORT>(rows, 1);
    m.pixelWidth = m.pixelHeight = 0;
  }
  if (out) (void)CloseHandle(out);
  if (in) (void)CloseHandle(in);
  inputQueue()->clear();
  inputQueue()->setMode(kDefaultInputMode);
}

void conHeadlessResize(SHORT cols, SHORT rows) { terminalResized(cols, rows, 0, 0, true); }

bool conHeadlessReaderWaiting() { return inputQueue()->readerWaiting(); }

unsigned conHeadlessBeeps() {
  Model& m = model();
  std::lock_guard lock(m.lock);
  return unsigned(m.beeps);
}

bool conAlternateScreenOn() {
  Model& m = model();
  std::lock_guard lock(m.lock);
  return m.alternateScreen;
}

BOOL conRaiseCtrlEvent(DWORD ctrlType) { return callCtrlHandlers(ctrlType); }

namespace {

std::atomic<bool> gHandedOver{false};

Backend* currentBackend() {
  Model& m = model();
  // The lock covers only the read of the pointer. The hand-over calls below therefore run without
  // the model lock, unlike the notifications sent while the model is being changed.
  std::lock_guard lock(m.lock);
  return m.backend;
}

}  // namespace

void conHandOverTerminal() {
  // Set before the back end lets go and cleared only after it has taken the terminal back, so
  // conTerminalHandedOver() is true during both transitions.
  gHandedOver = true;
  currentBackend()->handOver();
}

void conChildRunning(int pid) { currentBackend()->childRunning(pid); }

void conPauseOnMainScreen(std::string_view text) { (void)currentBackend()->pauseOnMainScreen(text); }

void conTakeBackTerminal(bool keepMainScreen) {
  currentBackend()->takeBack(keepMainScreen);
  gHandedOver = false;
}

bool conTerminalHandedOver() { return gHandedOver; }
