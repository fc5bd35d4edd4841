// Clipboard text through the platform's clipboard.
#include "ui/clipboard.h"

#include <cstring>

#include "ui/screen.h"
#include "platform/clipboard.h"
#include "platform/wstr.h"

namespace {
constexpr int kMaxText = 1024;
}

int ClipboardText(int operation, const WCHAR* text, int length, int fFirstLine, WCHAR* out) {
  if (!OpenClipboard(nullptr)) {
    uiBeep();
    return -1;
  }
  int result = -1;
  if (operation == 1) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size_t(length) * sizeof(WCHAR));
    if (block) {
      auto* dest = static_cast<WCHAR*>(GlobalLock(block));
      std::memcpy(dest, text, size_t(length) * sizeof(WCHAR));
      if (length) dest[length - 1] = 0;
      EmptyClipboard();
      result = SetClipboardData(CF_UNICODETEXT, block) ? length : -1;
    }
  } else {
    out[0] = 0;
    result = 0;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
      const auto* src = static_cast<const WCHAR*>(GlobalLock(block));
      int n = 0;
      bool cut = false;
      while (src[n] && !(fFirstLine && (src[n] == u'\r' || src[n] == u'\n'))) {
        if (n == kMaxText) {
          cut = true;
          break;
        }
        out[n] = src[n];
        ++n;
      }
      out[n] = 0;
      if (cut) uiBeep();
      result = n;
    }
  }
  CloseClipboard();
  if (result < 0) uiBeep();
  return result;
}
