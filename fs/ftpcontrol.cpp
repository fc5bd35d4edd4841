// The FTP control connection: login, commands and replies, reply codes as Windows errors, and the
// operations of one command.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fs/ftpparse.h"
#include "fs/ftpsession.h"
#include "platform/codepage.h"
#include "platform/heap.h"
#include "platform/pathmap.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

// Bounds a whole command line: command, space, argument, CR and LF. The check in sendLine counts 3
// bytes beyond command, space and argument, so the longest line it sends is 4207 bytes.
constexpr size_t LINE_BYTES = 4208;

// A remote path as the server's bytes: each name through the platform's name conversion (so an
// alias or an escaped byte goes back as it came). CR and LF are refused: they would end the line.
int pathBytes(const WCHAR* arg, std::string& out) {
  out.clear();
  std::u16string_view rest(arg);
  std::string name;
  for (;;) {
    size_t slash = rest.find(u'/');
    std::u16string_view part = rest.substr(0, slash);
    // On a refusal `out` may already hold the earlier names, so the caller uses it only when 0
    // comes back.
    if (part.find_first_of(u"\r\n") != std::u16string_view::npos) return FTP_REPLY_BAD_ARGUMENT;
    // Empty parts skip the conversion but keep their slash, so leading, doubled and trailing
    // slashes survive: "/a//b" comes out as "/a//b".
    if (!part.empty()) {
      if (!nameToHost(part, name)) return FTP_REPLY_BAD_ARGUMENT;
      out += name;
    }
    if (slash == std::u16string_view::npos) return 0;
    out += '/';
    rest.remove_prefix(slash + 1);
  }
}

// Sends "COMMAND[ argument]\r\n" whole and reads the reply. The line buffer is cleared after a
// secret went out.
int sendLine(FTPSESSION* s, const char* command, const char* arg, size_t cbArg, bool secret) {
  if (s->sockControl.sock == INVALID_SOCKET) return FTP_REPLY_BROKEN;
  size_t cbCommand = strlen(command);
  // Refused before anything is copied or sent, so the connection stays usable. With "RETR" an
  // argument of 4200 bytes just passes (4 + 1 + 4200 + 3 = 4208) and one of 4201 does not.
  if (cbCommand + (arg ? 1 + cbArg : 0) + 3 > LINE_BYTES) return FTP_REPLY_LONG_ARGUMENT;
  char line[LINE_BYTES];
  size_t n = 0;
  memcpy(line, command, cbCommand);
  n += cbCommand;
  if (arg) {
    line[n++] = ' ';
    memcpy(line + n, arg, cbArg);
    n += cbArg;
  }
  line[n++] = '\r';
  line[n++] = '\n';
  int sent = sockSend(&s->sockControl, line, n, &s->check);
  if (secret) SecureZeroMemory(line, sizeof line);
  // Part of the line may have gone out, which would leave client and server out of step, so the
  // connection is given up.
  if (!sent) {
    ftpDropConnection(s);
    return FTP_REPLY_BROKEN;
  }
  return ftpReadReply(s);
}

// A login text (user name or password) as UTF-8, sent as it stands; the copy is cleared after.
int sendLoginText(FTPSESSION* s, const char* command, const WCHAR* text) {
  // A line end inside the text would let its remainder reach the server as a command of its own.
  for (const WCHAR* p = text; *p; ++p)
    if (*p == u'\r' || *p == u'\n') return FTP_REPLY_BAD_ARGUMENT;
  char bytes[1024];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(wcslen(text)), bytes, sizeof bytes, nullptr, nullptr);
  // A count of 0 means a failed conversion (more than 1024 bytes, say) only when the text is not
  // empty. An empty password is valid and goes out as "PASS " with nothing after the space.
  int reply = n <= 0 && *text ? FTP_REPLY_BAD_ARGUMENT : sendLine(s, command, bytes, static_cast<size_t>(n), true);
  SecureZeroMemory(bytes, sizeof bytes);
  return reply;
}

// Compares with regard to case: ftpReplyToError passes lower-cased text and lower-case words.
bool holds(const char* text, const char* word) { return strstr(text, word) != nullptr; }

}  // namespace

// Serves the control link and every data link alike. The certificate check comes second because it
// needs the finished handshake. On an error the socket is left for the caller to close.
DWORD ftpSecureLink(FTPSESSION* s, NETSOCKET* pSock) {
  DWORD err = tlsHandshake(&s->pCredentials, pSock, s, s->achReply);
  if (!err) err = tlsCheckCertificate(pSock, s, s->pfnCertDecision, s->wszAcceptedFingerprint, s->achReply);
  return err;
}

// The session starts zero-filled, but 0 is not the mark of a closed socket, which sendLine and
// ftpCommand test for, so that field is set by hand. Null when memory runs out; ftpQuit releases
// the session.
FTPSESSION* ftpAllocSession() {
  auto* s = static_cast<FTPSESSION*>(calloc(1, sizeof(FTPSESSION)));
  if (s) s->sockControl.sock = INVALID_SOCKET;
  return s;
}

// Emptying the receive buffer keeps leftover bytes of this connection from being read as replies
// of the next one. The reply text stays, so the caller can still show why the link ended.
void ftpDropConnection(FTPSESSION* s) {
  sockClose(&s->sockControl);
  s->fConnected = 0;
  s->nRecvFill = 0;
  s->nRecvPos = 0;
}

int ftpReadReply(FTPSESSION* s) {
  FTPREPLYREADER reader;
  ftpReplyBegin(&reader, s->achReply);
  // The whole reply must arrive within one receive time-out: a trickling server cannot hold the
  // caller (and the remote-drive lock) longer.
  ULONGLONG deadline = GetTickCount64() + gdwFtpIoTimeout;
  for (;;) {
    // Buffered bytes are used up before the socket is read. When "150 ..." and "226 ..." arrive
    // together, the first call stops after the 150 and the next call finds the 226 here.
    if (s->nRecvPos < s->nRecvFill) {
      size_t used = 0;
      int code = ftpReplyFeed(&reader, s->achRecv + s->nRecvPos, static_cast<size_t>(s->nRecvFill - s->nRecvPos), &used);
      s->nRecvPos += static_cast<int>(used);
      if (code < 0) break;
      if (code > 0) {
        // With 421 the server announces that it is closing the connection. The code is still
        // returned, and ftpReplyToError turns it into 64 like a broken link.
        if (code == 421) ftpDropConnection(s);
        return code;
      }
      continue;
    }
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    // Each wait gets only what is left of the deadline, so many small pieces share one time-out.
    int n = sockRecvWithin(&s->sockControl, s->achRecv, sizeof s->achRecv, static_cast<DWORD>(deadline - now),
                           &s->check);
    if (n <= 0) break;
    s->nRecvFill = n;
    s->nRecvPos = 0;
  }
  ftpDropConnection(s);
  return FTP_REPLY_BROKEN;
}

// A null argument sends the command alone, while an empty one still adds the space. `pszCommand`
// goes out unconverted, so it may carry fixed parameters of its own, as "AUTH TLS" does.
int ftpCommand(FTPSESSION* s, const char* pszCommand, const WCHAR* pszArg) {
  if (s->sockControl.sock == INVALID_SOCKET) return FTP_REPLY_BROKEN;
  if (!pszArg) return sendLine(s, pszCommand, nullptr, 0, false);
  std::string arg;
  if (int bad = pathBytes(pszArg, arg)) return bad;
  return sendLine(s, pszCommand, arg.data(), arg.size(), false);
}

// Replies made up on this side are sorted out first, since they have no server text to look into.
// The result 64 stands for a lost connection, and the listing and transfer code tries once more on
// it.
DWORD ftpReplyToError(FTPSESSION* s, int nReply, DWORD dwDefault) {
  if (nReply == FTP_REPLY_BAD_ARGUMENT) return ERROR_INVALID_NAME;
  if (nReply == FTP_REPLY_LONG_ARGUMENT) return ERROR_FILENAME_EXCED_RANGE;
  if (nReply < 0 || nReply == 421) return 64;
  char text[4096];
  size_t i = 0;
  // Works on a lower-cased copy because servers differ in their capitals; the reply itself stays
  // as received for display.
  for (; i < 4095 && s->achReply[i]; ++i) {
    char c = s->achReply[i];
    text[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  text[i] = 0;
  switch (nReply) {
    case 450: return ERROR_SHARING_VIOLATION;
    case 452:
    case 552: return ERROR_DISK_FULL;
    case 500:
    case 501:
    case 502:
    case 504: return ERROR_NOT_SUPPORTED;
    case 530:
    case 532: return 1326;
    case 550:
      // The order decides when several phrases occur: "550 Permission denied, file exists" gives
      // ERROR_ACCESS_DENIED, not ERROR_ALREADY_EXISTS.
      if (holds(text, "denied") || holds(text, "permission") || holds(text, "not allowed")) return ERROR_ACCESS_DENIED;
      if (holds(text, "exists")) return ERROR_ALREADY_EXISTS;
      if (holds(text, "not empty")) return ERROR_DIR_NOT_EMPTY;
      if (holds(text, "no such") || holds(text, "not found") || holds(text, "does not exist"))
        return ERROR_FILE_NOT_FOUND;
      return dwDefault;
    case 553: return holds(text, "denied") || holds(text, "permission") ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME;
    default: return dwDefault;
  }
}

// Takes the session from any state to a logged-in one. Each failure path returns a nonzero error
// with `fConnected` still 0, so callers need only test that flag before a command and call this
// again after a breakdown.
DWORD ftpConnect(FTPSESSION* s) {
  ftpDropConnection(s);
  DWORD err = ftpResolveConnect(&s->sockControl, s->wszHost, s->dwPort, &s->check);
  if (err) {
    std::string host = wideToUtf8(s->wszHost);
    const char* reason = err == WSAECONNREFUSED ? "refused"
                         : err == WSAETIMEDOUT ? "no answer"
                         : err == WSAHOST_NOT_FOUND ? "no such host"
                         : err == WSAENETUNREACH || err == WSAEHOSTUNREACH ? "not reachable"
                                                                          : nullptr;
    if (reason) {
      snprintf(s->achReply, sizeof s->achReply, "Could not connect to %s:%d - %s", host.c_str(), int(s->dwPort), reason);
    } else {
      snprintf(s->achReply, sizeof s->achReply, "Could not connect to %s:%d (%lu)", host.c_str(), int(s->dwPort),
               static_cast<unsigned long>(err));
    }
    return err == WSAHOST_NOT_FOUND ? ERROR_BAD_NETPATH : 1231;
  }
  // In mode 3 the server sends its greeting inside TLS, so the handshake has to come before the
  // first reply is read.
  if (s->dwMode == 3) {
    if (DWORD e = ftpSecureLink(s, &s->sockControl)) {
      ftpDropConnection(s);
      return e;
    }
  }
  int reply;
  // A server may announce a delay first: a 120 is skipped and the 220 after it counts.
  do reply = ftpReadReply(s);
  while (reply >= 100 && reply <= 199);
  if (reply != 220) {
    DWORD e = ftpReplyToError(s, reply, 65);
    ftpDropConnection(s);
    return e;
  }
  if (s->dwMode == 1 || s->dwMode == 2) {
    reply = ftpCommand(s, "AUTH TLS", nullptr);
    if (reply < 0) {
      ftpDropConnection(s);
      return 64;
    }
    // A refusal ends the connection in mode 2, while mode 1 goes on without TLS. Once the server
    // has agreed with 234, a failed handshake ends the connection in both modes.
    if (reply == 234) {
      if (DWORD e = ftpSecureLink(s, &s->sockControl)) {
        ftpDropConnection(s);
        return e;
      }
    } else if (s->dwMode == 2) {
      snprintf(s->achReply, sizeof s->achReply, "The server does not offer FTPS (AUTH TLS)");
      ftpDropConnection(s);
      return ERROR_NOT_SUPPORTED;
    }
  }
  reply = sendLoginText(s, "USER", s->wszUser);
  // A server that answers USER with 230 wants no password, and PASS is then not sent.
  if (reply == 331 || reply == 332) {
    reply = sendLoginText(s, "PASS", s->wszPassword);
    if (reply >= 0)
      snprintf(s->achReply, sizeof s->achReply, "%s", reply == 230 || reply == 202 ? "Logged in" : "Login incorrect");
  }
  if (reply != 230 && reply != 202) {
    ftpDropConnection(s);
    return reply == FTP_REPLY_BROKEN ? 64 : reply < 0 ? ftpReplyToError(s, reply, 1326) : 1326;
  }
  if (s->sockControl.fTls) {
    (void)ftpCommand(s, "PBSZ 0", nullptr);
    // PROT P must be accepted, because startTransfer runs TLS on each data connection whenever the
    // control link has it. PBSZ has to precede it, though its own reply does not matter.
    reply = ftpCommand(s, "PROT P", nullptr);
    if (reply != 200) {
      DWORD e = ftpReplyToError(s, reply, ERROR_NOT_SUPPORTED);
      ftpDropConnection(s);
      return e;
    }
  }
  // Read afresh on every connection. This also brings back MLSD after listOnce had switched the
  // session to LIST.
  s->fMlst = s->fMfmt = s->fUtf8 = 0;
  if (ftpCommand(s, "FEAT", nullptr) == 211) ftpReadFeatures(s->achReply, &s->fMlst, &s->fMfmt, &s->fUtf8);
  if (s->fUtf8) (void)ftpCommand(s, "OPTS UTF8 ON", nullptr);
  // Binary type keeps the server from converting line ends, which would change file lengths. Only
  // a broken link counts as failure here.
  if (ftpCommand(s, "TYPE I", nullptr) < 0) {
    ftpDropConnection(s);
    return 64;
  }
  // Asked only while no folder is known, so a reconnection keeps the one the session already has.
  if (s->wszFolder[0] == 0 && ftpCommand(s, "PWD", nullptr) == 257)
    (void)ftpPwdFolder(s->achReply, s->wszFolder, sizeof s->wszFolder / sizeof(WCHAR));
  if (s->wszFolder[0] != u'/') wcscpy(s->wszFolder, u"/");
  if (s->sockControl.sock == INVALID_SOCKET) return 64;  // a 421 on the way
  s->fConnected = 1;
  return 0;
}

// Only a broken link is retried, and once: the failed attempt cleared `fConnected`, so the second
// pass logs in again first. Check `*pdwConnectError` before the reply, since a failed connection
// also returns FTP_REPLY_BROKEN.
int ftpCommandRetried(FTPSESSION* s, const char* pszCommand, const WCHAR* pszArg, DWORD* pdwConnectError) {
  *pdwConnectError = 0;
  for (int attempt = 0;; ++attempt) {
    if (!s->fConnected && (*pdwConnectError = ftpConnect(s)) != 0) return FTP_REPLY_BROKEN;
    int reply = ftpCommand(s, pszCommand, pszArg);
    if (reply == FTP_REPLY_BROKEN && attempt == 0) continue;
    return reply;
  }
}

DWORD ftpSimpleCommand(FTPSESSION* s, const char* pszCommand, const WCHAR* pszPath, DWORD dwDefault) {
  DWORD connectError = 0;
  int reply = ftpCommandRetried(s, pszCommand, pszPath, &connectError);
  if (connectError) return connectError;
  return reply >= 200 && reply <= 299 ? 0 : ftpReplyToError(s, reply, dwDefault);
}

// In these three the last argument is the error for a refusal whose text tells nothing: 2 is
// ERROR_FILE_NOT_FOUND, 145 ERROR_DIR_NOT_EMPTY and 5 ERROR_ACCESS_DENIED.
DWORD ftpDeleteFile(FTPSESSION* s, const WCHAR* pszPath) { return ftpSimpleCommand(s, "DELE", pszPath, 2); }
DWORD ftpRemoveFolder(FTPSESSION* s, const WCHAR* pszPath) { return ftpSimpleCommand(s, "RMD", pszPath, 145); }
DWORD ftpCreateFolder(FTPSESSION* s, const WCHAR* pszPath) { return ftpSimpleCommand(s, "MKD", pszPath, 5); }

DWORD ftpRename(FTPSESSION* s, const WCHAR* pszOld, const WCHAR* pszNew) {
  DWORD connectError = 0;
  int reply = ftpCommandRetried(s, "RNFR", pszOld, &connectError);
  if (connectError) return connectError;
  if (reply != 350) return ftpReplyToError(s, reply, 2);
  // Sent without a retry: the server ties RNTO to the RNFR just before it, and a new connection
  // would not know the old name.
  reply = ftpCommand(s, "RNTO", pszNew);
  return reply >= 200 && reply <= 299 ? 0 : ftpReplyToError(s, reply, 5);
}

DWORD ftpSetFileTime(FTPSESSION* s, const WCHAR* pszPath, FILETIME ftModified) {
  if (!s->fConnected)
    if (DWORD e = ftpConnect(s)) return e;
  // Known only after FEAT, which is why the connection is made first.
  if (!s->fMfmt) return ERROR_NOT_SUPPORTED;
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&ftModified, &st)) return ERROR_INVALID_PARAMETER;
  char command[64];
  // MFMT takes UTC, as FILETIME holds it, in whole seconds: 5 March 2024, 07:08:09 becomes "MFMT
  // 20240305070809", and the path follows as the argument.
  snprintf(command, sizeof command, "MFMT %04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
           st.wMinute, st.wSecond);
  return ftpSimpleCommand(s, command, pszPath, ERROR_NOT_SUPPORTED);
}

void ftpQuit(FTPSESSION* s) {
  if (!s) return;
  if (s->fConnected) {
    (void)ftpCommand(s, "QUIT", nullptr);
    // Needs the credentials and the open socket, so it comes before both are released.
    tlsCloseNotify(s->pCredentials, &s->sockControl, s);
  }
  sockClose(&s->sockControl);
  tlsFreeCredentials(s->pCredentials);
  // Wipes the login password along with the rest before the memory goes back to the heap.
  SecureZeroMemory(s, sizeof *s);
  free(s);
}

// Points into the session: the next reply overwrites the text and ftpQuit frees it.
const char* ftpLastMessage(FTPSESSION* s) { return s ? s->achReply : ""; }

// Tells what the link runs now, not what the address asked for: in mode 1 it depends on the
// server's answer to AUTH TLS.
const WCHAR* ftpFsName(FTPSESSION* s) { return s->sockControl.fTls ? u"FTPS" : u"FTP"; }
