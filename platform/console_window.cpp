// The console around the cells: title, selection, control handlers, beep, taskbar progress, and
// the window calls answered for the one window there is, the terminal.
#include <algorithm>

#include "platform/console_model.h"
#include "platform/window.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

using namespace conmodel;

namespace {

BOOL failWindow(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// The terminal in pixels: its own report, else 8 x 16 pixels a cell.
RECT terminalRect() {
  Model& m = model();
  std::lock_guard lock(m.lock);
  LONG w = m.pixelWidth > 0 ? m.pixelWidth : LONG(m.termCols) * 8;
  LONG h = m.pixelHeight > 0 ? m.pixelHeight : LONG(m.termRows) * 16;
  return {0, 0, w, h};
}

char windowTag;
char monitorTag;

}  // namespace

BOOL SetConsoleTitleW(LPCWSTR title) {
  if (!title) return failWindow(ERROR_INVALID_PARAMETER);
  Model& m = model();
  std::lock_guard lock(m.lock);
  m.title = title;
  m.backend->screenChanged();
  return TRUE;
}

DWORD GetConsoleTitleW(LPWSTR title, DWORD size) {
  if (!title || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Model& m = model();
  std::lock_guard lock(m.lock);
  size_t n = std::min<size_t>(m.title.size(), size - 1);
  std::copy_n(m.title.begin(), n, title);
  title[n] = 0;
  return DWORD(n);
}

BOOL GetConsoleSelectionInfo(CONSOLE_SELECTION_INFO* info) {
  if (!info) return failWindow(ERROR_INVALID_PARAMETER);
  *info = {};
  return TRUE;
}

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  if (!handler) return TRUE;  // Ctrl+C is a key in the terminal: nothing to switch
  Model& m = model();
  std::lock_guard lock(m.lock);
  if (add) {
    m.handlers.push_back(handler);
    return TRUE;
  }
  auto it = std::find(m.handlers.rbegin(), m.handlers.rend(), handler);
  if (it == m.handlers.rend()) return failWindow(ERROR_INVALID_PARAMETER);
  m.handlers.erase(std::next(it).base());
  return TRUE;
}

BOOL MessageBeep(UINT) {
  Model& m = model();
  std::lock_guard lock(m.lock);
  ++m.beeps;
  m.backend->screenChanged();
  return TRUE;
}

void conSetTaskbarProgress(DWORD state, ULONGLONG completed, ULONGLONG total) {
  int osc;
  switch (state) {
    case TBPF_INDETERMINATE: osc = 3; break;
    case TBPF_NORMAL: osc = 1; break;
    case TBPF_ERROR: osc = 2; break;
    case TBPF_PAUSED: osc = 4; break;
    default: osc = 0; break;
  }
  int percent = total ? int(std::min<ULONGLONG>(completed, total) * 100 / total) : 0;
  Model& m = model();
  std::lock_guard lock(m.lock);
  m.progressState = osc;
  m.progressPercent = osc ? percent : 0;
  m.backend->screenChanged();
}

HWND GetConsoleWindow() { return reinterpret_cast<HWND>(&windowTag); }

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (hwnd != GetConsoleWindow() || !rect) return failWindow(ERROR_INVALID_HANDLE);
  *rect = terminalRect();
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) { return GetWindowRect(hwnd, rect); }
BOOL IsIconic(HWND) { return FALSE; }
BOOL IsZoomed(HWND hwnd) {
  if (hwnd != GetConsoleWindow()) return FALSE;
  Model& m = model();
  std::lock_guard lock(m.lock);
  return m.maximisedAsked;
}
// Maximising and restoring the window ask the terminal (the window operations that xterm and the
// terminals following it take; others ignore them, and the screen keeps the terminal's size).
BOOL ShowWindow(HWND hwnd, int show) {
  if (hwnd != GetConsoleWindow()) return FALSE;
  if (show == SW_MAXIMIZE || show == SW_RESTORE) {
    Model& m = model();
    std::lock_guard lock(m.lock);
    bool maximise = show == SW_MAXIMIZE;
    if (m.maximisedAsked != maximise) {
      m.maximisedAsked = maximise;
      m.backend->requestMaximised(maximise);
    }
  }
  return TRUE;
}
BOOL SetWindowPos(HWND hwnd, HWND, int, int, int, int, UINT) {
  return hwnd == GetConsoleWindow() ? TRUE : failWindow(ERROR_INVALID_HANDLE);
}
HMONITOR MonitorFromWindow(HWND, DWORD) { return reinterpret_cast<HMONITOR>(&monitorTag); }

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
  if (monitor != reinterpret_cast<HMONITOR>(&monitorTag) || !info || info->cbSize != sizeof(MONITORINFO))
    return failWindow(ERROR_INVALID_PARAMETER);
  info->rcMonitor = info->rcWork = terminalRect();
  info->dwFlags = 1;  // the primary monitor
  return TRUE;
}

HWND GetForegroundWindow() { return GetConsoleWindow(); }
BOOL SetForegroundWindow(HWND hwnd) { return hwnd == GetConsoleWindow(); }
HWND GetAncestor(HWND hwnd, UINT) { return hwnd; }

void conWaitForEnter() {
  Backend* backend;
  {
    Model& m = model();
    std::lock_guard lock(m.lock);
    backend = m.backend;
  }
  backend->waitForEnter();  // without the model lock: it blocks on the terminal
}

void conCopyToTerminalClipboard(std::u16string_view text) {
  std::string utf8 = wideToUtf8(text);
  Backend* backend;
  {
    Model& m = model();
    std::lock_guard lock(m.lock);
    m.clipboardSent = utf8;
    backend = m.backend;
  }
  backend->copyToClipboard(utf8);  // takes the output lock, never under the model lock
}

std::u16string conHeadlessClipboard() {
  Model& m = model();
  std::lock_guard lock(m.lock);
  return utf8ToWide(m.clipboardSent);
}
