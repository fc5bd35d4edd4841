/*
 * Binds the three optional reader libraries on first demand and names the one that serves the open
 * archive. Each binding keeps its loader's result in its status, so later calls answer from that
 * without loading again. arcReaderLibraryName binds nothing itself: it only reports what earlier
 * arcBind calls and the open archive's state have settled.
 */
#include "archive/arcwindow.h"

#include <algorithm>
#include <cwctype>
#include <string>

#include "archive/archiver.h"
#include "archive/openarchive.h"
#include "archive/rarlib.h"
#include "archive/szengine.h"
#include "archive/unziplib.h"
#include "platform/dynlib.h"
#include "platform/process.h"
#include "platform/textcompare.h"
#include "platform/wstr.h"

ARCHIVEUPHOOKS gArchiveUpHooks;

ARCBINDING gArcEngine, gArcZipLibrary, gArcRarLibrary;

namespace {

bool bind(ARCBINDING& binding, int (*load)()) {
  if (binding.status == 1) binding.status = WORD(load());
  return binding.usable();
}

bool typeIs(const char16_t* word) {
  return gOpenArchive.pArchiver && lstrcmpiW(gOpenArchive.pArchiver->pszType.c_str(), word) == 0;
}

// The module's base name in lower case without its extension, at most 31 characters, or the
// fallback when the module's file name cannot be had.
const WCHAR* moduleName(HMODULE module, const WCHAR* fallback) {
  // The buffer is shared by all calls, so a returned name holds only until the next one.
  static WCHAR name[32];
  WCHAR path[PATH_BUFFER_CHARS];
  const DWORD n = module ? GetModuleFileNameW(module, path, QDR_MAX_PATH) : 0;
  if (!n || n >= 1024) return fallback;
  std::u16string base(path, n);
  if (size_t cut = base.find_last_of(u"\\/"); cut != std::u16string::npos) base.erase(0, cut + 1);
  // Cuts at the first dot, so that a versioned name such as "libunrar.so.5" becomes "libunrar".
  if (size_t dot = base.find(u'.'); dot != std::u16string::npos) base.resize(dot);
  if (base.empty()) return fallback;
  // Leaves the last of the 32 units for the terminator.
  base.resize(std::min<size_t>(base.size(), 31));
  for (size_t i = 0; i < base.size(); ++i) name[i] = WCHAR(std::towlower(base[i]));
  name[base.size()] = 0;
  return name;
}

}  // namespace

bool arcBindEngine() { return bind(gArcEngine, szLoadEngine); }
bool arcBindZipLibrary() { return bind(gArcZipLibrary, arcLoadUnzip); }
bool arcBindRarLibrary() { return bind(gArcRarLibrary, arcLoadUnrar); }

// Being neither 0 nor 1, the value makes bind report failure without calling the loader.
void arcLibraryFailureShown(ARCBINDING& binding) { binding.status = 2; }

const WCHAR* arcReaderLibraryName() {
  if (gfArchiveMultiVolume) return nullptr;
  // The engine comes before the type tests because it may be the one reading a ZIP or RAR archive
  // too.
  if (gOpenArchive.fEngineExtracts && szIsEngineLoaded()) return moduleName(szEngineModule(), u"7z");
  if (typeIs(u"ZIP") && gArcZipLibrary.usable()) return moduleName(arcUnzipModule(), u"unzip");
  if (typeIs(u"RAR") && gArcRarLibrary.usable()) return moduleName(arcUnrarModule(), u"unrar");
  return nullptr;
}
