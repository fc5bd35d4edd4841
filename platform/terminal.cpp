// The terminal back end of the console: /dev/tty in raw mode on the alternate screen, the
// renderer thread that draws the active buffer, the reader thread that feeds the input decoder,
// and the signal thread. Every mode it changes is undone by one leave sequence, which is also
// kept ready in a buffer that a fatal-signal handler can write with write(2).
//
// Keyboard protocol: the first take-over probes the terminal (kitty keyboard query, synchronized
// output, version, and DA1 last, which every terminal answers); once DA1 has answered, or after
// a second without it, the kitty flags are pushed where the terminal answered the kitty query,
// else xterm's modifyOtherKeys is switched on. Every later take-over (after a stop or a child
// program) reuses what the probe found.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/console_model.h"
#include "platform/fileview.h"
#include "platform/keydecode.h"
#include "platform/winerror.h"

using namespace conmodel;

namespace {

// How long the control handlers may take after a termination or hang-up signal.
constexpr auto kHandlerDeadline = std::chrono::seconds(5);
// How long the probe waits for the terminal's DA1 reply (slow links answer late).
constexpr uint64_t kProbeWaitMs = 1000;
// How long after a child ends a SIGQUIT is still taken as one sent to the child's group.
constexpr uint64_t kLateChildSignalMs = 1000;

using namespace inputmodes;

uint64_t monotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

bool envIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, value) == 0;
}

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT})
    sigaddset(&set, sig);
  return set;
}

// What a fatal-signal handler needs, readable without a lock: the tty, its saved modes and the
// leave sequence. The sequence has two slots; a writer fills the slot not in use, then
// publishes it.
struct LeaveSlot {
  char text[1024];
  size_t length;
};
int gTty = -1;
termios gSavedModes;
LeaveSlot gLeave[2];
std::atomic<int> gLeaveSlot{0};
std::atomic<bool> gTakenOver{false};
char gAltStack[64 * 1024];

void onFatalSignal(int sig) {
  if (gTakenOver.load()) {
    const LeaveSlot& slot = gLeave[gLeaveSlot.load()];
    ssize_t ignored = ::write(gTty, slot.text, slot.length);
    (void)ignored;
    tcsetattr(gTty, TCSANOW, &gSavedModes);
  }
  raise(sig);  // the handler was reset on entry: the default action follows, a core dump included
}

class Terminal final : public Backend {
 public:
  DWORD attach(std::string* message);
  void leaveAtExit();

  void screenChanged() override;
  void alternateScreen(bool on) override;
  void mouseInput(bool on) override;
  void requestSize(SHORT cols, SHORT rows) override;
  void requestMaximised(bool on) override;
  void flushInput() override;
  void waitForEnter() override;
  void copyToClipboard(const std::string& utf8) override;
  void handOver() override;
  void childRunning(int pid) override;
  bool pauseOnMainScreen(std::string_view text) override;
  void takeBack(bool keepMainScreen) override;

 private:
  void rawMode();
  void enter();
  void leave(int when);
  void keyboardOn();
  void probeAnswered();
  void takeReplies(const std::vector<ProbeReply>& replies);
  void decode(std::string_view bytes, uint64_t nowMs);
  int inputTimeout(uint64_t nowMs);
  std::string leaveSequence() const;
  void publishLeave();
  void send(const std::string& bytes);
  void wakeReader();
  void readSize(bool announce);

  void renderLoop();
  void readLoop();
  void signalLoop();
  void onStop();
  void onContinue();
  void passToChild(int sig);
  [[noreturn]] void onTerminate(int sig, DWORD ctrlEvent);

  int fd_ = -1;
  int wakeFd_ = -1;
  termios saved_{};

  std::mutex outputLock_;  // guards the fields below up to the reader's, and every write to fd_
  TermRenderer renderer_;
  int rows_ = 0;
  int cols_ = 0;
  bool takenOver_ = false;  // raw mode and the alternate screen are on
  bool wanted_ = false;     // the program asked for the alternate screen (kept across a stop)
  bool mouse_ = false;
  bool probed_ = false;       // the probe was sent (once a run)
  bool probing_ = false;      // its DA1 reply is still awaited
  bool kitty_ = false;        // the terminal answered the kitty keyboard query
  bool kittyPushed_ = false;  // kitty flags pushed (popped on leave)
  bool maximised_ = false;    // the window was maximised on request (given back as it was on leave)
  bool syncOutput_ = false;   // frames are wrapped in synchronized-output marks
  bool onMainScreen_ = false; // taken back after a child without the alternate screen

  std::atomic<bool> childOwns_{false};  // a child program has the terminal
  std::atomic<uint64_t> childBackAt_{0};  // when the terminal last came back from a child
  std::mutex childLock_;                // guards child_
  std::condition_variable childEnded_;
  int child_ = 0;

  std::mutex inputLock_;  // guards dec_; taken after outputLock_, never before it
  InputDecoder dec_;
  std::atomic<uint64_t> probeDeadline_{0};  // when the probe stops waiting for DA1; 0 none

  std::atomic<bool> reading_{false};  // the reader thread reads the tty
  std::atomic<bool> ttyGone_{false};  // hung up: nothing is written or read any more

  std::mutex renderLock_;  // guards dirty_
  std::condition_variable renderWake_;
  bool dirty_ = false;
};

Terminal* gTerminal = nullptr;

DWORD Terminal::attach(std::string* message) {
  auto refuse = [message](DWORD code, const std::string& text) {
    if (message) *message = text;
    return code;
  };
  if (!isatty(STDIN_FILENO)) return refuse(ERROR_INVALID_HANDLE, "standard input is not a terminal");
  fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    int err = errno;
    return refuse(winErrorFromErrno(err), std::string("cannot open the terminal: ") + std::strerror(err));
  }
  if (tcgetpgrp(fd_) != getpgrp()) {
    ::close(fd_);
    return refuse(ERROR_ACCESS_DENIED, "started in the background: run it in the foreground");
  }
  if (tcgetattr(fd_, &saved_) != 0) {
    int err = errno;
    ::close(fd_);
    return refuse(winErrorFromErrno(err), std::string("cannot read the terminal's modes: ") + std::strerror(err));
  }
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  gTty = fd_;
  gSavedModes = saved_;
  // Progress only where the terminal is known to show it: elsewhere "OSC 9" may pop up
  // notifications, and the Linux console prints what it does not know.
  bool progress = !envIs("TERM", "linux") && (envSet("WT_SESSION") || envIs("TERM_PROGRAM", "ghostty") ||
                                              envIs("TERM_PROGRAM", "WezTerm") || envIs("QDR_PROGRESS", "1"));
  renderer_ = TermRenderer(
      {envSet("NO_COLOR"), envIs("COLORTERM", "truecolor") || envIs("COLORTERM", "24bit"), progress});

  // Signals are taken by the signal thread only: threads started from here on inherit the mask.
  sigset_t set = handledSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  stack_t stack{};
  stack.ss_sp = gAltStack;
  stack.ss_size = sizeof gAltStack;
  sigaltstack(&stack, nullptr);
  struct sigaction fatal {};
  fatal.sa_handler = onFatalSignal;
  fatal.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&fatal.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &fatal, nullptr);
  fileViewRestackGuard();  // a bus error in a guarded file view is answered before the restore
  gTerminal = this;
  std::atexit([] { gTerminal->leaveAtExit(); });

  readSize(false);
  {
    Model& m = model();
    std::lock_guard lock(m.lock);
    m.backend = this;
  }
  std::thread([this] { signalLoop(); }).detach();
  std::thread([this] { renderLoop(); }).detach();
  std::thread([this] { readLoop(); }).detach();
  return ERROR_SUCCESS;
}

void Terminal::send(const std::string& bytes) {
  if (ttyGone_) return;
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // a terminal that went away takes nothing more
    }
    p += w;
    n -= size_t(w);
  }
}

void Terminal::wakeReader() {
  uint64_t one = 1;
  ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
  (void)ignored;
}

std::string Terminal::leaveSequence() const {
  std::string s = "\x1b[0m";
  s += kittyPushed_ ? kKittyPop : kModifyOtherKeysOff;
  s += kFocusOff;
  s += kPasteOff;
  if (mouse_) s += kMouseOff;
  uint16_t slots = renderer_.paletteSlotsSet();
  for (int i = 0; i < 16; ++i)
    if (slots & (1u << i)) {
      int ansi = (i & 8) | ((i & 1) << 2) | (i & 2) | ((i & 4) >> 2);
      s += "\x1b]104;" + std::to_string(ansi) + "\x1b\\";
    }
  if (renderer_.progressShown()) s += "\x1b]9;4;0\x07";
  s += "\x1b[0 q\x1b[?7h\x1b[?25h\x1b[23;0t";
  if (maximised_) s += "\x1b[9;0t";
  // The alternate screen is blanked before it is left: a terminal that resizes the user's screen
  // through the alternate one (tmux after a change of size) brings back no cell of the program.
  if (!onMainScreen_) s += "\x1b[H\x1b[2J\x1b[?1049l";
  return s;
}

void Terminal::publishLeave() {
  std::string s = leaveSequence();
  int next = 1 - gLeaveSlot.load();
  size_t n = std::min(s.size(), sizeof gLeave[next].text);
  std::memcpy(gLeave[next].text, s.data(), n);
  gLeave[next].length = n;
  gLeaveSlot.store(next);
}

void Terminal::rawMode() {
  termios raw = saved_;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSADRAIN, &raw);
}

void Terminal::enter() {
  if (takenOver_ && onMainScreen_) {
    // Back from the program's own screen drawn on the main screen (the execute screen and the
    // output it kept there): the main screen is blanked with the cursor at its top, so that the
    // user's shell comes back to a clean screen and not inside the program's frame; then the
    // program's own screen again.
    onMainScreen_ = false;
    send("\x1b[0m\x1b[H\x1b[2J\x1b[?1049h\x1b[22;0t\x1b[?25l\x1b[?7l");
    renderer_.invalidate();
    publishLeave();
    screenChanged();
    return;
  }
  if (takenOver_) return;
  rawMode();
  std::string s = "\x1b[?1049h\x1b[22;0t\x1b[?25l\x1b[?7l";
  if (maximised_) s += "\x1b[9;1t";
  if (mouse_) s += kMouseOn;
  s += kPasteOn;
  s += kFocusOn;
  if (!probed_) {
    // Replies come back in the order asked; DA1, which every terminal answers, comes last.
    probed_ = probing_ = true;
    {
      std::lock_guard lock(inputLock_);
      dec_.expectReplies(true);
    }
    s += kKittyQuery;
    s += kSyncOutputQuery;
    s += kVersionQuery;
    s += kDeviceAttributesQuery;
    probeDeadline_ = monotonicMs() + kProbeWaitMs;
  }
  send(s);
  if (!probing_) keyboardOn();
  renderer_.resize(rows_, cols_);
  renderer_.invalidate();
  takenOver_ = true;
  publishLeave();
  gTakenOver = true;
  reading_ = true;
  wakeReader();
  screenChanged();
}

// The keyboard protocol the probe found. Called with the output lock held.
void Terminal::keyboardOn() {
  if (kitty_) {
    // The second query tells which of the pushed flags the terminal grants; the decoder adopts
    // them from the reply.
    send(std::string(kKittyPush) + std::string(kKittyQuery));
    kittyPushed_ = true;
  } else {
    send(std::string(kModifyOtherKeysOn));
  }
  publishLeave();
}

void Terminal::leave(int when) {
  if (!takenOver_) return;
  reading_ = false;
  wakeReader();
  gTakenOver = false;
  send(leaveSequence());
  tcsetattr(fd_, when, &saved_);
  takenOver_ = false;
  onMainScreen_ = false;
  kittyPushed_ = false;
  // Keys held now are released for the program: their releases go to whoever has the
  // terminal next.
  std::vector<INPUT_RECORD> released;
  {
    std::lock_guard lock(inputLock_);
    dec_.setKittyFlags(0);
    dec_.releaseHeldKeys(released);
  }
  inputQueue()->push(released.data(), released.size());
}

void Terminal::leaveAtExit() {
  std::lock_guard lock(outputLock_);
  leave(TCSAFLUSH);  // stray replies typed after the program are dropped, not left to the shell
}

void Terminal::screenChanged() {
  {
    std::lock_guard lock(renderLock_);
    dirty_ = true;
  }
  renderWake_.notify_one();
}

void Terminal::alternateScreen(bool on) {
  std::lock_guard lock(outputLock_);
  wanted_ = on;
  if (on)
    enter();
  else
    leave(TCSADRAIN);
}

void Terminal::mouseInput(bool on) {
  std::lock_guard lock(outputLock_);
  if (mouse_ == on) return;
  mouse_ = on;
  if (takenOver_) send(std::string(on ? kMouseOn : kMouseOff));
  publishLeave();
}

void Terminal::requestSize(SHORT cols, SHORT rows) {
  std::lock_guard lock(outputLock_);
  if (takenOver_) send("\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t");
}

void Terminal::requestMaximised(bool on) {
  std::lock_guard lock(outputLock_);
  maximised_ = on;
  if (takenOver_) send(on ? "\x1b[9;1t" : "\x1b[9;0t");
  publishLeave();
}

void Terminal::flushInput() {
  // Unread bytes are dropped, but not the probe's replies still on their way.
  std::lock_guard lock(outputLock_);
  if (!probing_) tcflush(fd_, TCIFLUSH);
}

void Terminal::copyToClipboard(const std::string& utf8) {
  // The Linux console prints OSC strings it does not know; long texts are refused by terminals.
  static constexpr size_t kMaxSequence = 100000;
  if (envIs("TERM", "linux")) return;
  static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string seq = "\x1b]52;c;";
  for (size_t i = 0; i < utf8.size(); i += 3) {
    unsigned v = (unsigned char)utf8[i] << 16;
    if (i + 1 < utf8.size()) v |= (unsigned char)utf8[i + 1] << 8;
    if (i + 2 < utf8.size()) v |= (unsigned char)utf8[i + 2];
    seq += kBase64[(v >> 18) & 63];
    seq += kBase64[(v >> 12) & 63];
    seq += i + 1 < utf8.size() ? kBase64[(v >> 6) & 63] : '=';
    seq += i + 2 < utf8.size() ? kBase64[v & 63] : '=';
  }
  seq += "\x1b\\";
  if (seq.size() > kMaxSequence) return;
  std::lock_guard lock(outputLock_);
  if (takenOver_) send(seq);
}

void Terminal::waitForEnter() {
  {
    std::lock_guard lock(outputLock_);
    if (takenOver_ || ttyGone_) return;  // the program's own key readers wait once it is taken over
  }
  char c = 0;
  for (;;) {
    ssize_t r = ::read(fd_, &c, 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || c == '\n') return;
  }
}

void Terminal::readSize(bool announce) {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return;
  SHORT cols = SHORT(std::min<int>(ws.ws_col, 0x7FFF)), rows = SHORT(std::min<int>(ws.ws_row, 0x7FFF));
  terminalResized(cols, rows, ws.ws_xpixel, ws.ws_ypixel, announce);
  {
    std::lock_guard lock(outputLock_);
    if (cols == cols_ && rows == rows_) return;
    cols_ = cols;
    rows_ = rows;
    renderer_.resize(rows_, cols_);
  }
  screenChanged();
}

void Terminal::renderLoop() {
  TermScreen screen;
  std::string frame;
  for (;;) {
    {
      std::unique_lock lock(renderLock_);
      renderWake_.wait(lock, [this] { return dirty_; });
      dirty_ = false;
    }
    snapshot(screen);
    std::lock_guard lock(outputLock_);
    if (!takenOver_ || ttyGone_) continue;
    uint16_t slots = renderer_.paletteSlotsSet();
    bool progress = renderer_.progressShown();
    frame.clear();
    if (syncOutput_) frame = "\x1b[?2026h";
    renderer_.render(screen, frame);
    if (syncOutput_) frame += "\x1b[?2026l";
    send(frame);
    if (slots != renderer_.paletteSlotsSet() || progress != renderer_.progressShown()) publishLeave();
  }
}

// Bytes read at `nowMs` (none: a timer ran out) become records in the input queue; replies to
// the probe are taken here and never reach the queue.
void Terminal::decode(std::string_view bytes, uint64_t nowMs) {
  std::vector<INPUT_RECORD> records;
  std::vector<ProbeReply> replies;
  bool probeExpired = false;
  {
    std::lock_guard lock(inputLock_);
    if (!bytes.empty()) {
      dec_.feed(bytes, nowMs, records);
    } else if (auto due = dec_.pendingDeadline(); due && *due <= nowMs) {
      dec_.flushPending(nowMs, records);
    }
    replies = dec_.takeProbeReplies();
    uint64_t probeDue = probeDeadline_;
    if (probeDue && probeDue <= nowMs && dec_.expectingReplies()) {
      dec_.expectReplies(false);  // no DA1: the terminal speaks only the legacy keys
      probeExpired = true;
    }
  }
  inputQueue()->push(records.data(), records.size());
  takeReplies(replies);
  if (probeExpired) probeAnswered();
}

void Terminal::takeReplies(const std::vector<ProbeReply>& replies) {
  bool answered = false;
  for (const ProbeReply& r : replies) {
    std::lock_guard lock(outputLock_);
    if (r.kind == ProbeKind::KittyFlags && probing_) kitty_ = true;
    // DECRPM for mode 2026: 1 set or 2 reset both mean the terminal knows it.
    if (r.kind == ProbeKind::ModeReport && r.values.size() == 2 && r.values[0] == 2026 &&
        (r.values[1] == 1 || r.values[1] == 2))
      syncOutput_ = true;
    answered |= r.kind == ProbeKind::DeviceAttributes;
  }
  if (answered) probeAnswered();
}

// The probe is over (DA1 answered or never came): the keyboard protocol can be chosen.
void Terminal::probeAnswered() {
  std::lock_guard lock(outputLock_);
  if (!probing_) return;
  probing_ = false;
  probeDeadline_ = 0;
  if (takenOver_) keyboardOn();
}

// Milliseconds the reader may wait for bytes: until the decoder's timer or the probe's deadline
// runs out, -1 without either.
int Terminal::inputTimeout(uint64_t nowMs) {
  uint64_t due = probeDeadline_;
  {
    std::lock_guard lock(inputLock_);
    if (auto pending = dec_.pendingDeadline()) due = due ? std::min(due, *pending) : *pending;
  }
  if (!due) return -1;
  return due <= nowMs ? 0 : int(std::min<uint64_t>(due - nowMs, 60000));
}

void Terminal::readLoop() {
  char buf[4096];
  for (;;) {
    bool reading = reading_ && !ttyGone_;
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
    int timeout = reading ? inputTimeout(monotonicMs()) : -1;
    int n = poll(fds, reading ? 2 : 1, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      ssize_t ignored = ::read(wakeFd_, &count, sizeof count);
      (void)ignored;
    }
    if (!reading) continue;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t r = ::read(fd_, buf, sizeof buf);
      if (r > 0) {
        decode(std::string_view(buf, size_t(r)), monotonicMs());
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        ttyGone_ = true;
      }
    } else if (n == 0) {
      decode({}, monotonicMs());  // a timer ran out
    }
  }
}

void Terminal::handOver() {
  std::lock_guard lock(outputLock_);
  childOwns_ = true;
  leave(TCSADRAIN);
}

void Terminal::childRunning(int pid) {
  {
    std::lock_guard lock(childLock_);
    child_ = pid;
  }
  if (!pid) childEnded_.notify_all();
}

bool Terminal::pauseOnMainScreen(std::string_view text) {
  std::lock_guard lock(outputLock_);
  if (takenOver_ || ttyGone_) return false;
  termios raw = saved_;
  raw.c_lflag &= ~tcflag_t(ECHO | ICANON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSADRAIN, &raw);
  int col = std::max(1, cols_ - int(text.size()) + 1);
  send("\r\n\x1b[" + std::to_string(std::max(rows_, 1)) + ";" + std::to_string(col) + "H" + std::string(text));
  char key[64];
  for (;;) {
    ssize_t r = ::read(fd_, key, sizeof key);  // the whole key: an escape sequence comes in one piece
    if (r < 0 && errno == EINTR) continue;
    break;
  }
  send("\r\n");
  tcsetattr(fd_, TCSADRAIN, &saved_);
  return true;
}

void Terminal::takeBack(bool keepMainScreen) {
  {
    std::lock_guard lock(outputLock_);
    // A Ctrl+C or Ctrl+\ that ended the child reached the program too and may still wait: it was
    // the child's, so it is taken here before the signal thread could read it as the program's.
    sigset_t typed;
    sigemptyset(&typed);
    sigaddset(&typed, SIGINT);
    sigaddset(&typed, SIGQUIT);
    const timespec now{0, 0};
    while (sigtimedwait(&typed, nullptr, &now) > 0) {
    }
    childOwns_ = false;
    childBackAt_ = monotonicMs();
    // What a full-screen child may have left on: mouse reports, keypad and cursor-key modes, a
    // scroll region, another character set, attributes, keyboard flags, hidden cursor. Resetting
    // the scroll region moves the cursor to the top left, so the cursor is kept around it: the
    // alternate screen entered next keeps that position for the user's screen, which gets it back
    // when the program leaves, and the shell's prompt comes below what the child wrote.
    send("\x1b[?1000l\x1b[?1001l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l\x1b[?1l\x1b>"
         "\x1b(B\x0f\x1b[0m\x1b" "7\x1b[r\x1b" "8\x1b[=0;1u\x1b[>4m\x1b[?2004l\x1b[?1004l\x1b[?25h");
    if (!wanted_) {
      // The program was not on its own screen: only the modes come back.
    } else if (!keepMainScreen) {
      enter();
    } else if (!takenOver_) {
      rawMode();
      std::string s = "\x1b[?7l";
      if (mouse_) s += kMouseOn;
      s += kPasteOn;
      s += kFocusOn;
      send(s);
      takenOver_ = true;
      onMainScreen_ = true;
      if (!probing_) keyboardOn();
      publishLeave();
      gTakenOver = true;
      reading_ = true;
      wakeReader();
    }
  }
  readSize(true);  // the child may have seen the terminal resized
}

// A termination signal while a child owns the terminal: the child gets it first and is waited
// for within the handlers' deadline.
void Terminal::passToChild(int sig) {
  std::unique_lock lock(childLock_);
  if (!child_) return;
  kill(child_, sig);
  childEnded_.wait_for(lock, kHandlerDeadline, [this] { return child_ == 0; });
}

void Terminal::onStop() {
  {
    std::lock_guard lock(outputLock_);
    leave(TCSADRAIN);
  }
  kill(getpid(), SIGSTOP);
}

void Terminal::onContinue() {
  {
    std::lock_guard lock(outputLock_);
    if (takenOver_) {
      // Stopped and continued from outside: the shell may have changed the modes meanwhile.
      rawMode();
      renderer_.invalidate();
      screenChanged();
    } else if (wanted_) {
      enter();
    }
  }
  readSize(true);  // a resize during the stop sent no signal to the stopped process
}

void Terminal::onTerminate(int sig, DWORD ctrlEvent) {
  // After a hang-up the terminal may be gone: writes must fail at once rather than wait.
  if (sig == SIGHUP) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  // The handlers run on a thread of their own, as the system runs them, within a deadline.
  std::packaged_task<void()> task([ctrlEvent] { callCtrlHandlers(ctrlEvent); });
  std::future<void> done = task.get_future();
  std::thread(std::move(task)).detach();
  done.wait_for(kHandlerDeadline);
  {
    std::lock_guard lock(outputLock_);
    leave(TCSAFLUSH);
  }
  // The parent learns the real cause: the signal again, with its default action.
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void Terminal::signalLoop() {
  sigset_t set = handledSignals();
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    switch (sig) {
      case SIGWINCH: readSize(true); break;
      case SIGTSTP:
      case SIGTTIN:
      case SIGTTOU:
        // The child has the terminal: the program stops with it and writes nothing.
        if (childOwns_)
          kill(getpid(), SIGSTOP);
        else
          onStop();
        break;
      case SIGCONT:
        if (!childOwns_) onContinue();  // the terminal stays the child's
        break;
      case SIGHUP:
        if (childOwns_) passToChild(sig);
        onTerminate(sig, CTRL_CLOSE_EVENT);
      case SIGQUIT:
        // Ctrl+\ typed for the child, or sent to the whole group as the child ended: this thread
        // may have taken it from the queue just before takeBack looked there.
        if (childOwns_ || monotonicMs() - childBackAt_ < kLateChildSignalMs) break;
        onTerminate(sig, CTRL_SHUTDOWN_EVENT);
      case SIGTERM:
        if (childOwns_) passToChild(sig);
        onTerminate(sig, CTRL_SHUTDOWN_EVENT);
      default: break;  // SIGINT only comes from another process: Ctrl+C is a key
    }
  }
}

}  // namespace

DWORD conAttachTerminal(std::string* message) {
  if (gTerminal) return ERROR_SUCCESS;
  auto* t = new Terminal;  // lives for the whole process: exit handlers and threads use it
  DWORD rc = t->attach(message);
  if (rc != ERROR_SUCCESS) delete t;
  return rc;
}

std::string conTerminalName() {
  if (const char* p = std::getenv("TERM_PROGRAM"); p && *p) return p;
  if (const char* t = std::getenv("TERM"); t && *t) return t;
  return {};
}
