// FTP data connections: opening them, folder listings, and transfers in 64 KiB blocks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fs/ftpparse.h"
#include "fs/ftpsession.h"
#include "fs/pathsvc.h"
#include "platform/fileapi.h"
#include "platform/process.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"

namespace {

constexpr DWORD BLOCK = 65536;

void brokeOff(FTPSESSION* s) { snprintf(s->achReply, sizeof s->achReply, "The data connection broke off"); }

// A check that says stop once Esc raised busy mode's abort flag.
bool escNotPressed(void*) { return !gfAbort; }

// The session's check set for a scope and put back after it.
class SessionCheck {
 public:
  SessionCheck(FTPSESSION* s, NETCHECK check) : s_(s), saved_(s->check) { s->check = check; }
  ~SessionCheck() { s_->check = saved_; }
  SessionCheck(const SessionCheck&) = delete;
  SessionCheck& operator=(const SessionCheck&) = delete;

 private:
  FTPSESSION* s_;
  NETCHECK saved_;
};

// The caller's say in one transfer: its progress call, made after every block and, with the bytes
// so far, in every wait of the session that passes a slice without news, so that Esc is answered
// however the server stalls. Once the caller said stop, every later wait stops at its first slice
// (a retry or a reconnection goes no further) and the transfer ends with ERROR_REQUEST_ABORTED.
class TransferWatch {
 public:
  TransferWatch(FTPSESSION* s, RDRVPROGRESSFN pfn, void* pv, LONGLONG llTotal)
      : pfn_(pfn), pv_(pv), total_(llTotal), check_(s, NETCHECK{goOn, this}) {}
  // Reports `llDone` bytes: false once the caller stopped the transfer.
  bool report(LONGLONG llDone) {
    done_ = llDone;
    return ask();
  }
  bool stopped() const { return stopped_; }
  // The transfer's result: ERROR_REQUEST_ABORTED once stopped, whatever the stop broke off.
  DWORD result(DWORD e) const { return stopped_ ? ERROR_REQUEST_ABORTED : e; }

 private:
  static bool goOn(void* pv) { return static_cast<TransferWatch*>(pv)->ask(); }
  bool ask() {
    if (!stopped_ && pfn_ && !pfn_(pv_, done_, total_)) stopped_ = true;
    return !stopped_;
  }
  RDRVPROGRESSFN pfn_;
  void* pv_;
  LONGLONG total_, done_ = 0;
  bool stopped_ = false;
  SessionCheck check_;
};

// A data connection ready for the bytes of `command` (RETR, STOR, MLSD, LIST): opened, the command
// answered with 1xx, TLS started on it when the control connection runs TLS. On failure the data
// connection is closed; `*pnReply` holds the reply when one refused the command.
DWORD startTransfer(FTPSESSION* s, const char* command, const WCHAR* arg, DWORD dwDefault, NETSOCKET* data,
                    int* pnReply) {
  *pnReply = 0;
  if (DWORD e = ftpOpenData(s, data)) return e;
  int reply = ftpCommand(s, command, arg);
  if (reply < 100 || reply > 199) {
    sockClose(data);
    *pnReply = reply;
    return ftpReplyToError(s, reply, dwDefault);
  }
  if (s->sockControl.fTls) {
    if (DWORD e = ftpSecureLink(s, data)) {
      sockClose(data);
      ftpDropConnection(s);
      return e;
    }
  }
  return 0;
}

// Closes the data connection after its complete data (with the close notification under TLS, so
// that the server keeps the link's session for the next one) and reads the final reply (226 or
// 250: 0).
DWORD finishTransfer(FTPSESSION* s, NETSOCKET* data, DWORD dwDefault) {
  tlsCloseNotify(s->pCredentials, data, s);
  sockClose(data);
  int reply = ftpReadReply(s);
  if (reply == 226 || reply == 250) return 0;
  if (reply == FTP_REPLY_BROKEN)
    snprintf(s->achReply, sizeof s->achReply, "The connection broke off before the server confirmed the transfer");
  return ftpReplyToError(s, reply, dwDefault);
}

// What the server tells of a file's size now.
enum class SizeTold {
  Size,      // its size
  Nothing,   // nothing
  LinkOnly,  // that the name is a link, whose listed size says nothing of the file it leads to
};

SizeTold listedSize(FTPSESSION* s, const WCHAR* path, ULONGLONG* pqwSize);

// The size the server gives a file now: SIZE, else, from a server that does not know SIZE, the
// MLST facts when it announced MLST, or what its folder's listing shows.
SizeTold serverSize(FTPSESSION* s, const WCHAR* path, ULONGLONG* pqwSize) {
  DWORD connectError = 0;
  int reply = ftpCommandRetried(s, "SIZE", path, &connectError);
  if (reply == 213) return ftpReplySize(s->achReply, pqwSize) ? SizeTold::Size : SizeTold::Nothing;
  if (reply != 500 && reply != 501 && reply != 502 && reply != 504) return SizeTold::Nothing;
  if (!s->fMlst) return listedSize(s, path, pqwSize);
  bool told = ftpCommandRetried(s, "MLST", path, &connectError) == 250 && ftpReplySize(s->achReply, pqwSize);
  return told ? SizeTold::Size : SizeTold::Nothing;
}

// A download the server called complete is whole when its length is the file's: the size it was
// asked for, or, where that differs (a listing older than the file, a link listed by its own
// size), the size the server gives now. Without either, or when the size asked for was a link's,
// nothing can be held against it.
DWORD checkDownloaded(FTPSESSION* s, const WCHAR* path, LONGLONG llGot, LONGLONG llExpected) {
  if (llGot == llExpected) return 0;
  ULONGLONG now = 0;
  SizeTold told = serverSize(s, path, &now);
  if (told == SizeTold::LinkOnly) return 0;
  bool known = told == SizeTold::Size;
  if (known ? now == static_cast<ULONGLONG>(llGot) : llExpected < 0) return 0;
  unsigned long long size = known ? now : static_cast<unsigned long long>(llExpected);
  if (static_cast<unsigned long long>(llGot) < size)
    snprintf(s->achReply, sizeof s->achReply, "The transfer ended after %lld of %llu bytes",
             static_cast<long long>(llGot), size);
  else
    snprintf(s->achReply, sizeof s->achReply, "The transfer brought %lld bytes of a file of %llu bytes",
             static_cast<long long>(llGot), size);
  return ERROR_UNEXP_NET_ERR;
}

// An upload the server called complete is whole when the server gives the file the length sent;
// a server that gives no size is taken at its word.
DWORD checkStored(FTPSESSION* s, const WCHAR* path, LONGLONG llSent) {
  ULONGLONG held = 0;
  if (serverSize(s, path, &held) != SizeTold::Size || held == static_cast<ULONGLONG>(llSent)) return 0;
  snprintf(s->achReply, sizeof s->achReply, "The server holds %llu of the %lld bytes sent",
           static_cast<unsigned long long>(held), static_cast<long long>(llSent));
  return ERROR_UNEXP_NET_ERR;
}

NETSOCKET closedSocket() { return NETSOCKET{INVALID_SOCKET, 0, nullptr}; }

bool rewind(HANDLE h) {
  LARGE_INTEGER zero{};
  return SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) != 0;
}

std::u16string childPath(const WCHAR* folder, const WCHAR* name) {
  std::u16string path = folder;
  if (path.empty() || path.back() != u'/') path += u'/';
  return path + name;
}

// One listing attempt; `*pfRetry` is set when it broke down and may run once more.
DWORD listOnce(FTPSESSION* s, const WCHAR* folder, std::string& text, bool* pfMlsd, bool* pfRetry) {
  for (int restart = 0;; ++restart) {
    if (!s->fConnected)
      if (DWORD e = ftpConnect(s)) return e;
    int reply = ftpCommand(s, "CWD", folder);
    if (reply < 200 || reply > 299) {
      DWORD e = ftpReplyToError(s, reply, ERROR_PATH_NOT_FOUND);
      *pfRetry = e == 64;
      return e;
    }
    bool mlsd = s->fMlst != 0;
    NETSOCKET data = closedSocket();
    DWORD e = startTransfer(s, mlsd ? "MLSD" : "LIST", nullptr, ERROR_PATH_NOT_FOUND, &data, &reply);
    if (e && mlsd && restart == 0 && (reply == 500 || reply == 501 || reply == 502)) {
      s->fMlst = 0;  // announced but refused: this session lists with LIST from now on
      continue;
    }
    if (e) {
      *pfRetry = e == 64;
      return e;
    }
    // Every 64 KiB must arrive within one receive time-out, so that a trickling server cannot
    // hold the caller.
    text.clear();
    ULONGLONG deadline = GetTickCount64() + gdwFtpIoTimeout;
    size_t windowEnd = BLOCK;
    for (;;) {
      if (text.size() > FTP_LISTING_MAX) {
        sockClose(&data);
        ftpDropConnection(s);
        return ERROR_NOT_ENOUGH_MEMORY;
      }
      size_t have = text.size();
      text.resize(have + BLOCK);
      ULONGLONG now = GetTickCount64();
      int n = now < deadline
                  ? sockRecvWithin(&data, text.data() + have, BLOCK, static_cast<DWORD>(deadline - now), &s->check)
                  : -1;
      text.resize(have + (n > 0 ? static_cast<size_t>(n) : 0));
      if (n == 0) break;
      if (n < 0) {
        sockClose(&data);
        ftpDropConnection(s);
        brokeOff(s);
        return ERROR_UNEXP_NET_ERR;
      }
      if (text.size() >= windowEnd) {
        windowEnd = text.size() + BLOCK;
        deadline = GetTickCount64() + gdwFtpIoTimeout;
      }
    }
    e = finishTransfer(s, &data, ERROR_PATH_NOT_FOUND);
    *pfRetry = e == 64;
    *pfMlsd = mlsd;
    return e;
  }
}

// A folder's listing as the server gives it, links still marked; one retry after a breakdown.
DWORD listParsed(FTPSESSION* s, const WCHAR* folder, RDRVENTRY** ppEntries, DWORD* pnCount) {
  *ppEntries = nullptr;
  *pnCount = 0;
  std::string text;
  bool mlsd = false;
  for (int attempt = 0;; ++attempt) {
    bool retry = false;
    DWORD e = listOnce(s, folder, text, &mlsd, &retry);
    if (e && retry && attempt == 0) continue;
    if (e) return e;
    break;
  }
  ftpParseListing(text.data(), text.size(), mlsd, ppEntries, pnCount);
  return 0;
}

// The size of a file as a new listing of its folder shows it. The reply text is kept for the
// caller's message.
SizeTold listedSize(FTPSESSION* s, const WCHAR* path, ULONGLONG* pqwSize) {
  std::u16string folder = path;
  size_t slash = folder.rfind(u'/');
  if (slash == std::u16string::npos) return SizeTold::Nothing;
  std::u16string name = folder.substr(slash + 1);
  folder.resize(slash ? slash : 1);
  std::string reply = s->achReply;
  RDRVENTRY* entries = nullptr;
  DWORD count = 0;
  SizeTold told = SizeTold::Nothing;
  if (listParsed(s, folder.c_str(), &entries, &count) == 0) {
    for (DWORD i = 0; i < count && told == SizeTold::Nothing; ++i) {
      if (name != entries[i].pszName) continue;
      if (entries[i].dwAttributes & FTP_ENTRY_LINK) {
        told = SizeTold::LinkOnly;
      } else if (!(entries[i].dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        told = SizeTold::Size;
        *pqwSize = entries[i].qwSize;
      }
    }
  }
  ftpFreeListing(entries, count);
  snprintf(s->achReply, sizeof s->achReply, "%s", reply.c_str());
  return told;
}

// A link in a listing is a folder when the server lets the client change into it.
void resolveLinks(FTPSESSION* s, const WCHAR* folder, RDRVENTRY* entries, DWORD count) {
  for (DWORD i = 0; i < count; ++i) {
    if (!(entries[i].dwAttributes & FTP_ENTRY_LINK)) continue;
    std::u16string path = childPath(folder, entries[i].pszName);
    bool isFolder = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!s->fConnected && ftpConnect(s) != 0) break;
      int reply = ftpCommand(s, "CWD", path.c_str());
      if (reply == FTP_REPLY_BROKEN) continue;
      isFolder = reply >= 200 && reply <= 299;
      break;
    }
    entries[i].dwAttributes = isFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  }
}

// Ends the sending side of an upload and waits (one receive time-out at most) for the server to
// close its side: closing a socket that still holds unread bytes (a TLS ticket, say) resets the
// connection, and the server may then lose the end of the file.
void endUpload(FTPSESSION* s, NETSOCKET* data) {
  tlsCloseNotify(s->pCredentials, data, s);
  netShutdownSend(data->sock);
  ULONGLONG deadline = GetTickCount64() + gdwFtpIoTimeout;
  char rest[4096];
  for (ULONGLONG now = GetTickCount64(); now < deadline; now = GetTickCount64())
    if (sockRecvWithin(data, rest, sizeof rest, static_cast<DWORD>(deadline - now), &s->check) <= 0) break;
}

// One upload to `path`; `*pfRefused` tells that the server refused the STOR itself, `*pfStarted`
// that it took it (and so may hold some of the file under `path`).
DWORD storeAs(FTPSESSION* s, const WCHAR* path, HANDLE h, TransferWatch& watch, char* buf, bool* pfRefused,
              bool* pfStarted) {
  *pfRefused = *pfStarted = false;
  NETSOCKET data = closedSocket();
  for (int attempt = 0;; ++attempt) {
    if (!rewind(h)) return GetLastError();
    if (!s->fConnected)
      if (DWORD e = ftpConnect(s)) return e;
    int reply = 0;
    DWORD e = startTransfer(s, "STOR", path, ERROR_ACCESS_DENIED, &data, &reply);
    if (e == 64 && attempt == 0 && !watch.stopped()) continue;
    if (e) {
      *pfRefused = (reply >= 200 && reply != 421) || reply == FTP_REPLY_BAD_ARGUMENT || reply == FTP_REPLY_LONG_ARGUMENT;
      return e;
    }
    break;
  }
  *pfStarted = true;
  DWORD e = 0;
  LONGLONG done = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, BLOCK, &got, nullptr)) {
      e = GetLastError();
      if (e) break;
      got = 0;
    }
    if (got == 0) {
      endUpload(s, &data);
      if (watch.stopped()) e = ERROR_REQUEST_ABORTED;
      break;
    }
    if (!sockSend(&data, buf, got, &s->check)) {
      brokeOff(s);
      e = ERROR_UNEXP_NET_ERR;
      break;
    }
    done += got;
    if (!watch.report(done)) {
      e = ERROR_REQUEST_ABORTED;
      break;
    }
  }
  if (e) {
    sockClose(&data);
    ftpDropConnection(s);
    return watch.result(e);
  }
  e = finishTransfer(s, &data, ERROR_UNEXP_NET_ERR);
  if (!e) e = checkStored(s, path, done);
  return watch.result(e);
}

// Removes what an upload that failed left (a temporary file, or a file that the plain store left
// incomplete); one the server will not delete is named in the message (after the message of the
// failure): true then. A reply that says the file is not there counts as removed.
//
// It runs also, and above all, after the user stopped the upload: the Esc that stopped it (the
// abort flag still raised) does not stop the removal, a new one does. No error box follows a stop,
// so that a file left then is told through the remote layer's message hook.
bool dropLeftover(FTPSESSION* s, const std::u16string& path, const char* what, const TransferWatch& watch) {
  std::string before = s->achReply;
  int raised = uiTakeAbort();
  DWORD e;
  {
    SessionCheck newEsc(s, NETCHECK{escNotPressed, nullptr});
    e = ftpSimpleCommand(s, "DELE", path.c_str(), ERROR_ACCESS_DENIED);
  }
  if (raised) uiRaiseAbort();
  if (e == 0 || e == ERROR_FILE_NOT_FOUND) {
    snprintf(s->achReply, sizeof s->achReply, "%s", before.c_str());
    return false;
  }
  snprintf(s->achReply, sizeof s->achReply, "%s (the %s file \"%s\" is left on the server)", before.c_str(), what,
           wideToUtf8(path).c_str());
  if (watch.stopped() && gFileUpHooks.remoteNotify)
    gFileUpHooks.remoteNotify(qformat(u"The %s file \"%s\" is left on the server", utf8ToWide(what).c_str(),
                             path.c_str()).c_str());
  return true;
}

// The upload of ftpStore, with its watch and block buffer.
DWORD storeWatched(FTPSESSION* s, const WCHAR* pszPath, HANDLE hLocal, TransferWatch& watch, char* buf) {
  std::u16string path = pszPath;
  size_t slash = path.rfind(u'/');
  std::u16string folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  std::u16string temp = folder + u"." + name + qformat(u".qdr-%lu", static_cast<unsigned long>(GetCurrentProcessId()));

  bool refused = false, started = false, left = false;
  DWORD e = storeAs(s, temp.c_str(), hLocal, watch, buf, &refused, &started);
  if (e && !refused) {
    dropLeftover(s, temp, "temporary", watch);
    return e;
  }
  if (!e) {
    // The complete copy takes the final name; a target the server will not replace goes first.
    for (int pass = 0; pass < 2; ++pass) {
      DWORD connectError = 0;
      int reply = ftpCommandRetried(s, "RNFR", temp.c_str(), &connectError);
      if (connectError || reply == FTP_REPLY_BROKEN || reply == 421) {
        e = connectError ? connectError : 64;
        dropLeftover(s, temp, "temporary", watch);
        return e;
      }
      if (reply != 350) break;
      reply = ftpCommand(s, "RNTO", path.c_str());
      if (reply >= 200 && reply <= 299) return 0;
      if (reply == FTP_REPLY_BROKEN || reply == 421) {
        dropLeftover(s, temp, "temporary", watch);
        return 64;
      }
      if (pass == 0) (void)ftpDeleteFile(s, path.c_str());
    }
    left = dropLeftover(s, temp, "temporary", watch);
  }
  // The server takes no temporary name or will not rename it: the plain store. A part of the file
  // is no file: what a failed store began does not stay under the target's name.
  e = storeAs(s, path.c_str(), hLocal, watch, buf, &refused, &started);
  if (e && started) dropLeftover(s, path, "incomplete", watch);
  if (!e && left)
    snprintf(s->achReply, sizeof s->achReply, "The temporary file \"%s\" is left on the server",
             wideToUtf8(temp).c_str());
  return e;
}

}  // namespace

DWORD ftpOpenData(FTPSESSION* s, NETSOCKET* pData) {
  *pData = closedSocket();
  long port = 0;
  if (!s->fNoEpsv) {
    int reply = ftpCommand(s, "EPSV", nullptr);
    if (reply < 0 || reply == 421) return 64;
    if (reply == 229) port = ftpEpsvPort(s->achReply);
    if (reply != 229 || port < 0) {
      s->fNoEpsv = 1;
      port = 0;
    }
  }
  if (port == 0) {
    int reply = ftpCommand(s, "PASV", nullptr);
    if (reply < 0) return 64;
    if (reply != 227) return ftpReplyToError(s, reply, ERROR_NOT_SUPPORTED);
    port = ftpPasvPort(s->achReply);
  }
  if (port < 1 || port > 65535) return ERROR_INVALID_DATA;
  // Only the port is taken: the data connection goes to the control connection's peer.
  SOCKADDR_ANY peer;
  if (netPeerAddress(s->sockControl.sock, &peer) == 0) {
    netSetPort(&peer, static_cast<WORD>(port));
    if (ftpSockConnect(pData, peer, &s->check) == 0) return 0;
  }
  snprintf(s->achReply, sizeof s->achReply, "Could not open the data connection");
  return 1231;
}

DWORD ftpListFolder(FTPSESSION* s, const WCHAR* pszFolder, RDRVENTRY** ppEntries, DWORD* pnCount) {
  if (DWORD e = listParsed(s, pszFolder, ppEntries, pnCount)) return e;
  resolveLinks(s, pszFolder, *ppEntries, *pnCount);
  return 0;
}

void ftpFreeListing(RDRVENTRY* pEntries, DWORD nCount) {
  if (!pEntries) return;
  for (DWORD i = 0; i < nCount; ++i) free(pEntries[i].pszName);
  free(pEntries);
}

DWORD ftpRetrieve(FTPSESSION* s, const WCHAR* pszPath, HANDLE hLocal, LONGLONG llExpected, RDRVPROGRESSFN pfn,
                  void* pvData) {
  char* buf = static_cast<char*>(malloc(BLOCK));
  if (!buf) return ERROR_NOT_ENOUGH_MEMORY;
  TransferWatch watch(s, pfn, pvData, llExpected);
  NETSOCKET data = closedSocket();
  DWORD e = 0;
  for (int attempt = 0;; ++attempt) {
    if (!rewind(hLocal) || !SetEndOfFile(hLocal)) {
      e = GetLastError();
      break;
    }
    if (!s->fConnected && (e = ftpConnect(s)) != 0) break;
    int reply = 0;
    e = startTransfer(s, "RETR", pszPath, ERROR_FILE_NOT_FOUND, &data, &reply);
    if (e == 64 && attempt == 0 && !watch.stopped()) continue;
    break;
  }
  if (e) {
    free(buf);
    return watch.result(e);
  }
  LONGLONG done = 0;
  for (;;) {
    int n = sockRecvData(&data, buf, BLOCK, &s->check);
    if (n == 0) break;
    if (n < 0) {
      brokeOff(s);
      e = ERROR_UNEXP_NET_ERR;
      break;
    }
    DWORD written = 0;
    if (!WriteFile(hLocal, buf, static_cast<DWORD>(n), &written, nullptr) || written != static_cast<DWORD>(n)) {
      e = GetLastError();
      if (!e) e = ERROR_DISK_FULL;
      break;
    }
    done += n;
    if (!watch.report(done)) {
      e = ERROR_REQUEST_ABORTED;
      break;
    }
  }
  free(buf);
  if (e) {
    sockClose(&data);
    ftpDropConnection(s);
    return watch.result(e);
  }
  e = finishTransfer(s, &data, ERROR_UNEXP_NET_ERR);
  if (!e) e = checkDownloaded(s, pszPath, done, llExpected);
  return watch.result(e);
}

DWORD ftpStore(FTPSESSION* s, const WCHAR* pszPath, HANDLE hLocal, LONGLONG llSize, RDRVPROGRESSFN pfn,
               void* pvData) {
  char* buf = static_cast<char*>(malloc(BLOCK));
  if (!buf) return ERROR_NOT_ENOUGH_MEMORY;
  DWORD e;
  {
    TransferWatch watch(s, pfn, pvData, llSize);
    e = watch.result(storeWatched(s, pszPath, hLocal, watch, buf));
  }
  free(buf);
  return e;
}
