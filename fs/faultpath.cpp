// The path at fault of the last failed file step.
#include "fs/faultpath.h"

#include <string>

#include "ui/errors.h"

namespace {

std::u16string gFaultPath;

}  // namespace

void qioSetFaultPath(const WCHAR* path) { gFaultPath = path ? path : u""; }

void qioClearFaultPath() { gFaultPath.clear(); }

const WCHAR* qioFaultPath() { return gFaultPath.c_str(); }

int qioReportFault(WORD drive, int error) {
  const std::u16string path = std::move(gFaultPath);
  gFaultPath.clear();
  return ReportError(drive, error, path.c_str());
}
