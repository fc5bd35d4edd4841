// The menu: its items, its keys and clicks, and the whole run around it.
#include <array>
#include <functional>

#include "platform/console.h"
#include "platform/keylayout.h"
#include "platform/msgbox.h"
#include "platform/wstr.h"
#include "qshell/actions.h"
#include "qshell/openwith.h"
#include "qshell/qshell.h"
#include "qshell/screen.h"
#include "qshell/trace.h"

DWORD gdwShellError = 0;
bool gfShellConsole = false;

bool ShellAttachConsole(std::string* why) {
  gfShellConsole = conAttachTerminal(why) == 0;
  return gfShellConsole;
}

namespace {

constexpr WORD kMenuAttr = 0x70;
constexpr WORD kBarAttr = 0x1F;

// An item of the menu and what choosing it does.
struct MenuItem {
  WCHAR hotKey;
  std::u16string label;
  std::function<void(const SHELLITEM&)> run;
};
constexpr std::array<std::pair<WCHAR, const char16_t*>, 5> kOwnItems{{
    {u'O', u"O  Open"},
    {u'F', u"F  Open containing folder"},
    {u'C', u"C  Copy path"},
    {u'T', u"T  Move to Trash"},
    {u'P', u"P  Properties"},
}};
constexpr ShellAction kOwnActions[] = {ShellAction::Open, ShellAction::OpenFolder, ShellAction::CopyPath,
                                       ShellAction::Trash, ShellAction::Properties};
// The applications that fit on the digits 1 to 9; a name is cut to fit the screen.
constexpr size_t kMostApps = 9;
constexpr size_t kLongestName = 48;

// The desktop's applications for the object first, as the shell offers its verbs, then the
// program's own items.
std::vector<MenuItem> menuItems(const std::vector<DesktopApp>& apps) {
  std::vector<MenuItem> items;
  for (size_t i = 0; i < apps.size() && i < kMostApps; ++i) {
    std::u16string name = lineFromHost(apps[i].name);
    if (name.size() > kLongestName) name.resize(kLongestName);
    WCHAR digit = WCHAR(u'1' + i);
    items.push_back({digit, std::u16string{digit} + u"  Open with " + name,
                     [app = apps[i]](const SHELLITEM& item) { OpenWithApplication(app, item); }});
  }
  for (size_t i = 0; i < kOwnItems.size(); ++i)
    items.push_back({kOwnItems[i].first, kOwnItems[i].second,
                     [action = kOwnActions[i]](const SHELLITEM& item) { RunShellAction(action, item); }});
  return items;
}

WCHAR upper(WCHAR c) { return c >= u'a' && c <= u'z' ? WCHAR(c - 32) : c; }

// The item chosen with a key, or -1 for Esc; `current` follows Up, Down, Home and End.
// Other keys are not answered (kNone).
constexpr int kNone = -2;
int menuKey(const std::vector<MenuItem>& items, const KEY_EVENT_RECORD& key, int& current) {
  int count = int(items.size());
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
    if (items[size_t(i)].hotKey == c) return i;
  return kNone;
}

// The item a click chose, -1 for a click outside the menu (which closes it), kNone on its frame.
int menuClick(const std::vector<MenuItem>& items, const ConBox& box, COORD at) {
  const SMALL_RECT& r = box.rect;
  if (at.X < r.Left || at.X > r.Right || at.Y < r.Top || at.Y > r.Bottom) return -1;
  int index = at.Y - r.Top - 1;
  return index >= 0 && index < int(items.size()) && at.X > r.Left && at.X < r.Right ? index : kNone;
}

}  // namespace

bool ShowContextMenu(const SHELLITEM& item) {
  if (!gfShellConsole) {
    gdwShellError = QSHELL_NO_TERMINAL;
    return false;
  }
  std::string type = MimeTypeOfObject(item);
  std::vector<DesktopApp> apps = ApplicationsForType(type);
  ShellTrace("type %s, %zu applications", type.c_str(), apps.size());
  std::vector<MenuItem> items = menuItems(apps);
  shellOpenScreen(lineFromHost(item.path));
  std::vector<std::u16string> lines;
  for (const auto& entry : items) lines.push_back(entry.label);
  ConBox box = conOpenBox(u"QSHELL", lines, kMenuAttr);
  int current = 0, chosen = kNone;
  while (chosen == kNone) {
    conBoxLine(box, current, items[size_t(current)].label, kBarAttr);
    int before = current;
    INPUT_RECORD rec = conReadKeyOrClick();
    chosen = rec.EventType == KEY_EVENT ? menuKey(items, rec.Event.KeyEvent, current)
                                        : menuClick(items, box, rec.Event.MouseEvent.dwMousePosition);
    if (current != before) conBoxLine(box, before, items[size_t(before)].label, kMenuAttr);
  }
  conCloseBox(box);
  ShellTrace("menu: %s", chosen >= 0 ? wideToUtf8(items[size_t(chosen)].label.substr(3)).c_str() : "closed");
  if (chosen >= 0) items[size_t(chosen)].run(item);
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
