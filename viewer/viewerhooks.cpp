// The services of lower layers the viewer provides.
#include "viewer/viewerhooks.h"

#include <string>

#include "core/neighbours.h"
#include "fs/pathsvc.h"
#include "ops/bytecompare.h"
#include "ops/opsupport.h"
#include "ops/replaceprompt.h"
#include "platform/winerror.h"
#include "ui/errors.h"
#include "ui/hooks.h"
#include "viewer/comparecmd.h"
#include "viewer/doctext.h"
#include "viewer/external.h"
#include "viewer/load.h"
#include "viewer/ooxml.h"

void InstallViewerHooks() {
  gpfnRunExternalViewer = vwRunExternalViewer;
  gpfnSearchDocumentText = vwSearchDocumentText;
  gpfnSearchIsDocument = [](const WCHAR* path) { return IsOoxmlFile(path) || IsDocumentFile(path) ? 1 : 0; };
  gHelpHooks = HELPHOOKS{
      .filePath = [] { return std::u16string(gszProgramDir) + u"QDR.HLP"; },
      .viewFile = [](const WCHAR* path, DWORD offset) { ViewFile(0, 1, 0, -1, path, offset, 0); },
  };
  gpfnCompareForReplace = [](const WCHAR* source, const WCHAR* target, int alternate) {
    OpsProgressBytes bytes;
    int result = CompareFileBytes(source, target, bytes);
    if (result == COMPARE_DIFFERENT) RunCompareProgram(-1, source, target, alternate);
    if (result == COMPARE_FIRST_UNOPENED || result == COMPARE_SECOND_UNOPENED) {
      const WCHAR* failed = result == COMPARE_FIRST_UNOPENED ? source : target;
      DWORD err = GetLastError();
      (void)ReportError(failed[0], int(err ? err : ERROR_FILE_NOT_FOUND), failed);
    }
    return result == COMPARE_EQUAL || result == COMPARE_DIFFERENT ? result : -1;
  };
}
