// Servers for the FTP client's tests, all on 127.0.0.1: certificates made at test start, the
// system's vsftpd (FTPS, explicit or implicit) in a temporary root, and a scripted server of our
// own that plays odd and hostile replies, plain or over TLS.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fs/ftpsession.h"

namespace testing_ftp {

// A certificate and its key as PEM files.
struct CertFiles {
  std::string cert, key;
};

// Certificates of one test run, in a folder of their own; the CA is made the system's trust
// (SSL_CERT_FILE) by `trustTestCa`.
struct TestCerts {
  std::string dir;
  CertFiles ca, valid, expired, notYetValid, otherName, selfSigned, clientOnly;
};
const TestCerts& testCerts();
void trustTestCa();

// A session to 127.0.0.1:port with the given mode, user and password.
FTPSESSION* newSession(int port, DWORD mode, const char16_t* user = u"anonymous", const char16_t* password = u"x");

// vsftpd in a temporary root owned by nobody, started under its own user: FTPS (its TLS links
// demand session reuse), or plain FTP; LIST only.
class Vsftpd {
 public:
  // `implicitTls`: TLS from the first byte; else AUTH TLS. `cert`: the certificate it shows.
  // Without `tls` it speaks plain FTP only (for the benchmarks).
  Vsftpd(bool implicitTls, const CertFiles& cert, bool tls = true);
  ~Vsftpd();
  bool running() const { return pid_ > 0; }
  int port() const { return port_; }
  const std::string& root() const { return root_; }  // the anonymous root (its host path)
  std::string log() const;

 private:
  std::string dir_, root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// The plain FTP server of tests/tools/plainftpd.py (MLSD, MFMT, EPSV, UTF8) on a temporary root;
// users "user" and "limited" (no rename or delete) with the password "secret", and anonymous
// (read only).
class PlainFtpd {
 public:
  PlainFtpd();
  ~PlainFtpd();
  bool running() const { return pid_ > 0; }
  int port() const { return port_; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// One control connection of the scripted server.
class ScriptConn {
 public:
  bool readLine(std::string* line);  // without CR LF; false at the end
  void send(const std::string& bytes);
  void reply(const std::string& line) { send(line + "\r\n"); }
  // A passive listener: "227 ..." or "229 ..." is the caller's to send; `acceptData` takes the link.
  int listenData();
  bool acceptData();
  void sendData(const std::string& bytes);
  // The bytes of the data connection up to its end, or up to `limit` bytes.
  std::string receiveData(size_t limit = std::string::npos);
  void closeData();
  // Ends the data connection with a reset, as a server that went away does (no TLS close
  // notification either).
  void resetData();
  // Waits, neither reading nor sending, until the client closes the control connection (at most
  // 30 s).
  void waitForClientToGo();
  void close();  // drops the control connection
  int fd = -1;
  void* ssl = nullptr;      // the control link's TLS, when the server speaks TLS
  void* dataSsl = nullptr;
  int dataListen = -1, dataFd = -1;
  std::string pending;
  std::string renameFrom;
  void* ctx = nullptr;
};

// A scripted server: each control connection runs the handler on a thread of the server (one at a
// time). The default handler logs in any user with the password "secret" and serves the folder
// commands from the maps below (SIZE and MLST answer the size of a file there); `verbs` overrides
// single commands (return false to drop).
class ScriptServer {
 public:
  using Verb = std::function<bool(ScriptConn&, const std::string& arg)>;
  // How the default RETR and STOR misbehave once `faultAfter` bytes of the file went over:
  //   Short  the data connection is closed and "226" answered as if the file were whole (a STOR
  //          reads every byte and keeps only the first ones);
  //   Abort  the data connection is closed and "426" answered;
  //   Reset  the data connection is reset and the control connection dropped;
  //   Stall  nothing more is sent or read until the client gives up and goes.
  enum class Fault { None, Short, Abort, Reset, Stall };
  explicit ScriptServer(const CertFiles* tlsCert = nullptr);  // TLS: implicit, on the control link
  ~ScriptServer();
  int port() const { return port_; }
  std::string greeting = "220 scripted";
  std::string feat = "211-Features:\r\n MLST type*;size*;modify*;\r\n MFMT\r\n UTF8\r\n211 End";
  std::string listing;              // the bytes of LIST and MLSD
  std::map<std::string, std::string> files;  // RETR and STOR by path
  std::atomic<Fault> fault{Fault::None};
  std::atomic<size_t> faultAfter{0};
  // Overrides one command (an empty function puts back the default); safe while the server runs.
  void setVerb(const std::string& verb, Verb fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fn) verbs_[verb] = std::move(fn);
    else verbs_.erase(verb);
  }
  void clearVerbs() {
    std::lock_guard<std::mutex> lock(mutex_);
    verbs_.clear();
  }
  std::atomic<int> connections{0};
  std::string commands() {  // every command line received, one a line
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }

 private:
  void serve();
  bool handle(ScriptConn& c, const std::string& verb, const std::string& arg);
  int passive(ScriptConn& c);
  bool retrieve(ScriptConn& c, const std::string& bytes);
  bool store(ScriptConn& c, const std::string& path);
  int listenFd_ = -1, port_ = 0;
  void* ctx_ = nullptr;
  std::mutex mutex_;
  std::map<std::string, Verb> verbs_;
  std::string commands_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testing_ftp
