// The services of lower layers the viewer provides.
#include "viewer/viewerhooks.h"

#include <string>

#include "archive/zipread.h"
#include "core/neighbours.h"
#include "fs/pathsvc.h"
#include "search/uphooks.h"
#include "ui/hooks.h"
#include "viewer/doctext.h"
#include "viewer/external.h"
#include "viewer/load.h"
#include "viewer/ooxml.h"

void InstallViewerHooks() {
  gpfnRunExternalViewer = vwRunExternalViewer;
  // The content search reads the text of documents, and where a ZIP file's directory begins.
  gSearchUpHooks = SEARCHUPHOOKS{
      .documentText = vwSearchDocumentText,
      .isDocument = [](const WCHAR* path) { return IsOoxmlFile(path) || IsDocumentFile(path) ? 1 : 0; },
      .zipCentralDirectory = [](const WCHAR* path, ULONGLONG* offset) {
        *offset = arcZipCentralDirOffset(path);
        return *offset ? 0 : 2;
      },
  };
  gHelpHooks = HELPHOOKS{
      .filePath = [] { return std::u16string(gszProgramDir) + u"QDR.HLP"; },
      .viewFile = [](const WCHAR* path, DWORD offset) { ViewFile(0, 1, 0, -1, path, offset, 0); },
  };
}
