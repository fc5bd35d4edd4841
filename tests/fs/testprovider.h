// A remote-drive provider over a local folder, for tests of the remote-drive layer and the
// wrappers: it counts its calls, can be told to fail, and keeps a last message like a server.
#pragma once

#include <functional>
#include <string>

#include "fs/remote.h"

namespace testing_fs {

struct TestServer {
  std::string root;           // the host folder that plays the server
  std::string lastMessage;    // what pfnLastMessage answers
  int listCalls = 0;
  int downloads = 0;
  int uploads = 0;
  int timeSets = 0;
  DWORD failDownload = 0;     // the next download fails with this code (then 0 again)
  DWORD failUpload = 0;
  DWORD failDelete = 0;        // every delete fails with this code
  std::function<void()> beforeDelete;  // runs as a delete begins
  DWORD failList = 0;          // every listing fails with this code
  std::function<void()> beforeList;  // runs as a listing begins
  bool canRename = true;      // false: rename answers ERROR_NOT_SUPPORTED
  bool refuseCaseRename = false;
  // true: a rename that changes letter case alone answers ERROR_ALREADY_EXISTS, as a server on a
  // disk that ignores case does.
  bool caseTakenByItself = false;
  std::u16string refuseRenameOf;  // a rename of this remote path fails with ERROR_ACCESS_DENIED
  bool hasFreeSpace = false;  // true: free space answers 1 GiB free of 4 GiB
};

// The provider table, with or without a free-space operation.
extern const RDRVOPS gTestOps;
extern const RDRVOPS gTestOpsWithSpace;

// Mounts `server` on `letter` with start folder `start`; returns rdrvMountWith's result.
DWORD mountTestServer(char letter, TestServer* server, const WCHAR* start = u"/");

}  // namespace testing_fs
