// The menu: its items, its keys and clicks, and the whole run around it.
#include <array>

#include "platform/console.h"
#include "platform/keylayout.h"
#include "platform/msgbox.h"
#include "platform/wstr.h"
#include "qshell/actions.h"
#include "qshell/qshell.h"
#include "qshell/screen.h"
#include "qshell/trace.h"

DWORD gdwShellError = 0;
bool gfShellConsole = false;

namespace {

constexpr WORD kMenuAttr = 0x70;
constexpr WORD kBarAttr = 0x1F;

struct MenuItem {
  WCHAR hotKey;
  const char16_t* label;
  ShellAction action;
};
constexpr std::array<MenuItem, 5> kItems{{
    {u'O', u"O  Open", ShellAction::Open},
    {u'F', u"F  Open containing folder", ShellAction::OpenFolder},
    {u'C', u"C  Copy path", ShellAction::CopyPath},
    {u'T', u"T  Move to Trash", ShellAction::Trash},
    {u'P', u"P  Properties", ShellAction::Properties},
}};

WCHAR upper(WCHAR c) { return c >= u'a' && c <= u'z' ? WCHAR(c - 32) : c; }

// The item chosen with a key, or -1 for Esc; `current` follows Up, Down, Home and End.
// Other keys are not answered (kNone).
constexpr int kNone = -2;
int menuKey(const KEY_EVENT_RECORD& key, int& current) {
  int count = int(kItems.size());
  switch (key.wVirtualKeyCode) {
    case VK_ESCAPE: return -1;
    case VK_RETURN: return current;
    case VK_UP: current = (current + count - 1) % count; return kNone;
    case VK_DOWN: current = (current + 1) % count; return kNone;
    case VK_HOME: current = 0; return kNone;
    case VK_END: current = count - 1; return kNone;
    default: break;
  }
  WCHAR c = upper(key.uChar.UnicodeChar);
  for (int i = 0; i < count; ++i)
    if (kItems[size_t(i)].hotKey == c) return i;
  return kNone;
}

// The item a click chose, -1 for a click outside the menu (which closes it), kNone on its frame.
int menuClick(const ConBox& box, COORD at) {
  const SMALL_RECT& r = box.rect;
  if (at.X < r.Left || at.X > r.Right || at.Y < r.Top || at.Y > r.Bottom) return -1;
  int index = at.Y - r.Top - 1;
  return index >= 0 && index < int(kItems.size()) && at.X > r.Left && at.X < r.Right ? index : kNone;
}

}  // namespace

bool ShowContextMenu(const SHELLITEM& item) {
  if (!gfShellConsole) {
    gdwShellError = QSHELL_NO_TERMINAL;
    return false;
  }
  shellOpenScreen(lineFromHost(item.path));
  std::vector<std::u16string> lines;
  for (const auto& entry : kItems) lines.emplace_back(entry.label);
  ConBox box = conOpenBox(u"QSHELL", lines, kMenuAttr);
  int current = 0, chosen = kNone;
  while (chosen == kNone) {
    conBoxLine(box, current, kItems[size_t(current)].label, kBarAttr);
    int before = current;
    INPUT_RECORD rec = conReadKeyOrClick();
    chosen = rec.EventType == KEY_EVENT ? menuKey(rec.Event.KeyEvent, current)
                                        : menuClick(box, rec.Event.MouseEvent.dwMousePosition);
    if (current != before) conBoxLine(box, before, kItems[size_t(before)].label, kMenuAttr);
  }
  conCloseBox(box);
  ShellTrace("menu: %s", chosen >= 0 ? wideToUtf8(kItems[size_t(chosen)].label + 3).c_str() : "closed");
  if (chosen >= 0) RunShellAction(kItems[size_t(chosen)].action, item);
  shellCloseScreen();
  return chosen >= 0;
}

int ShowContextMenuForPath(std::string_view path) {
  SHELLITEM item;
  if (!ParsePathToFolder(path, item)) {
    ShellTrace("path not found (error %u)", unsigned(gdwShellError));
    return 0;
  }
  ShellTrace("object %s in %s", item.name.c_str(), item.folder.c_str());
  ShowContextMenu(item);
  return 0;
}

int ShellHelperMain(const std::vector<std::string>& args) {
  gdwShellError = 0;
  std::string path = ShellCommandLinePath(args);
  ShowContextMenuForPath(path);
  if (gdwShellError) {
    WCHAR text[81];
    qswprintf(text, std::size(text), u"Error code: [%d]\n[%s]", int(gdwShellError), lineFromHost(path).c_str());
    // Where a terminal is there the box waits on it (the program that started this one gets
    // its screen back only afterwards); else the text goes to standard error.
    if (gfShellConsole) shellOpenScreen(u"");
    MessageBoxW(nullptr, text, u"QSHELL Error", MB_OK);
    shellCloseScreen();
  }
  return int(gdwShellError);
}
