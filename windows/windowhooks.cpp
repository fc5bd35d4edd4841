#include "windows/windowhooks.h"

#include "search/describe.h"
#include "views/filelayout.h"

void InstallWindowHooks() {
  gDescribe.describeFile = DescribeFile;
  gDescribe.describeFiles = DescribeFiles;
  gDescribe.clearCache = ClearDescCache;
}
