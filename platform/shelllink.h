// The shell link object: shortcut files, read and written.
//
// Reading takes two forms. A shortcut made on Windows (the binary shell-link format: header,
// target id list, link information, string data) gives its target from the link information's
// local or network path, else from the relative path against the shortcut's folder. A shortcut
// this program made is a desktop entry ("[Desktop Entry]", "Type=Link", "URL=file://...") and
// gives its target from the URL. Targets come back as drive paths (a host path is mapped to the
// drive that holds it).
//
// Saving always writes the desktop-entry form, under the name it is given (".lnk" names too):
// it goes to a temporary name in the same folder first and gets its own name when complete.
//
// One object stands for both interfaces the shell hands out (the link and its persist-file
// side): create it with `new` or on the stack, set or load, then read or save.
#pragma once

#include <string>
#include <string_view>

#include "platform/shellfolders.h"  // S_OK, E_FAIL
#include "platform/wintypes.h"

// GetPath flags (only the raw form is told apart: it leaves environment names unexpanded).
constexpr DWORD SLGP_SHORTPATH = 0x1;
constexpr DWORD SLGP_UNCPRIORITY = 0x2;
constexpr DWORD SLGP_RAWPATH = 0x4;

// A Windows error as an HRESULT (FACILITY_WIN32); the low 16 bits give the code back.
[[nodiscard]] constexpr HRESULT HresultFromWin32(DWORD code) {
  return code == 0 ? S_OK : static_cast<HRESULT>((code & 0xFFFF) | 0x80070000u);
}
// Bytes that are neither form of shortcut, or a shortcut without a target.
constexpr HRESULT E_SHELLLINK_FORMAT = static_cast<HRESULT>(0x80070000u | 1392);  // ERROR_FILE_CORRUPT

class IShellLinkW {
 public:
  // ---- the link ----
  [[nodiscard]] HRESULT SetPath(LPCWSTR path);
  [[nodiscard]] HRESULT SetDescription(LPCWSTR text);
  [[nodiscard]] HRESULT SetWorkingDirectory(LPCWSTR folder);
  [[nodiscard]] HRESULT SetArguments(LPCWSTR arguments);
  // Each copies its text, cut to `cch` - 1 characters, with a NUL; an empty text when none is
  // known. GetPath answers S_FALSE with an empty text when the link has no target; `data` (may be
  // null) is zeroed, with the target's name in cFileName.
  [[nodiscard]] HRESULT GetPath(LPWSTR buffer, int cch, WIN32_FIND_DATAW* data, DWORD flags);
  [[nodiscard]] HRESULT GetDescription(LPWSTR buffer, int cch);
  [[nodiscard]] HRESULT GetWorkingDirectory(LPWSTR buffer, int cch);
  [[nodiscard]] HRESULT GetArguments(LPWSTR buffer, int cch);

  // ---- the persist-file side ----
  // Reads a shortcut file of either form (`path` a drive path): S_OK; HresultFromWin32 of the
  // open or read error (2, 3, 5 ...); E_SHELLLINK_FORMAT for other bytes. `mode` is not used.
  [[nodiscard]] HRESULT Load(LPCWSTR path, DWORD mode);
  // Writes the desktop-entry form to `path`: S_OK or HresultFromWin32 of the error (the file
  // system's refusal, 87 without a target). `remember` is not used.
  [[nodiscard]] HRESULT Save(LPCWSTR path, BOOL remember);

  // Load over the bytes of a file (tests and the fuzz target); `folder` is the shortcut's folder
  // (a drive path with or without its trailing "\"), against which a relative target is taken.
  HRESULT LoadFromBytes(std::string_view bytes, std::u16string_view folder);

 private:
  std::u16string path_;
  std::u16string description_;
  std::u16string folder_;
  std::u16string arguments_;
};
