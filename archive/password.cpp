/*
 * Keeps the one archive password in a fixed buffer, asks for it on the command rows and picks the
 * switch that introduces it on an archiver's command line. The switch follows
 * gOpenArchive.pArchiver, so SetOpenArchiver has to come first; with no archiver set the default
 * is used. The prompt edits a local copy, which is wiped before it returns.
 */
#include "archive/openarchive.h"
#include "archive/password.h"

#include <cstring>

#include "archive/archiver.h"
#include "platform/textcompare.h"
#include "platform/wstr.h"
#include "ui/edit.h"
#include "ui/keys.h"
#include "ui/screen.h"

WCHAR gszArchivePassword[ARC_PASSWORD_CHARS + 1];

namespace {

constexpr WORD kOkColumn = 61;
constexpr WORD kCancelColumn = 69;
constexpr WORD kLabelColumn = 4;
constexpr WORD kFieldColumn = 14;

// Whether `name` holds `what` ignoring case (the locale's fold), for names at least as long.
bool holdsNoCase(const std::u16string& name, const WCHAR* what) {
  return name.size() >= wcslen(what) && FindTextNoCase(name.c_str(), what) != nullptr;
}
bool holds(const std::u16string& name, const WCHAR* what) { return name.find(what) != std::u16string::npos; }

}  // namespace

// explicit_bzero is not optimized away, as a plain memset of unread memory may be.
void ClearArchivePassword() { explicit_bzero(gszArchivePassword, sizeof gszArchivePassword); }

int AskArchivePassword() {
  ClearArchivePassword();
  for (size_t i = 0; i < ARC_PASSWORD_CHARS; ++i) gszArchivePassword[i] = u' ';
  uiClearHotSpots(1);
  uiPutKeyLabel(gyMsg, kOkColumn, 0, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
  uiPutKeyLabel(gyMsg, kCancelColumn, 0, 3, KEY_ESC, u"Esc Cancel");
  conPutText(gyCmd2, kLabelColumn, "Password:", gAttrFrames);
  // The editor works in a buffer with room for the field and two more characters.
  WCHAR field[ARC_PASSWORD_CHARS + 3] = {};
  std::memcpy(field, gszArchivePassword, sizeof(WCHAR) * ARC_PASSWORD_CHARS);
  KEYCODE key = EditInputLine(gyCmd2, kFieldColumn, field, '*', 0, 1, 0, 1, 0, 0);
  size_t n = 0;
  while (n < ARC_PASSWORD_CHARS && field[n]) ++n;
  while (n && field[n - 1] == u' ') --n;  // the fill is no part of the password
  // Removes the blank fill first, so that the n characters copied next are followed by zeros.
  ClearArchivePassword();
  if (key != KEY_ESC) std::memcpy(gszArchivePassword, field, n * sizeof(WCHAR));
  explicit_bzero(field, sizeof field);
  uiClearHotSpots(1);
  return key == KEY_ESC ? 0 : 1;
}

void ArchiverPasswordSwitch(std::u16string& command) {
  const ARCHIVERDEF* d = gOpenArchive.pArchiver;
  const std::u16string name = d ? d->pszName : std::u16string();
  // The tests below run in order and the first match wins; this stays when none does.
  const char* sw = " -s";
  if (holdsNoCase(name, u"Zip/"))
    sw = " -P ";
  else if (d && d->pbSignature.size() >= 5 && std::memcmp(d->pbSignature.data(), "Rar!", 5) == 0)
    sw = " -P";
  else if (holdsNoCase(name, u"7-Zip"))
    sw = " -p";
  else if (holds(name, u"PKZip") && (holds(name, u"Win") || holds(name, u"95")))
    sw = " -pass=";
  else if (holds(name, u"Arj") || name.starts_with(u"Jar"))
    sw = " -g";
  // Adds the switch alone. " -P " ends in a blank, so what follows it is a separate word.
  for (const char* p = sw; *p; ++p) command += char16_t(*p);
}

WORD arcSkipColumns(const char* line, int n) {
  const char* p = line;
  auto isGap = [](char c) { return c == ' ' || BYTE(c) == 0xB3; };
  // A box line is skipped before a column but doesn't end one; only a blank does. In "---- --
  // ---", n = 1 gives 5, and too large an n gives the line's length.
  for (int i = 0; i < n; ++i) {
    while (*p && isGap(*p)) ++p;
    while (*p && *p != ' ') ++p;
  }
  while (*p == ' ') ++p;
  return WORD(p - line);
}
