/*
 * Builds the local servers and certificates that FTP client tests run against. One set of
 * certificates is generated with OpenSSL on first use and lives until the program ends; the two
 * real servers run as child processes in temporary folders, and their destructors stop them and
 * delete those folders. The scripted server runs inside the test program: one thread accepts
 * control connections in turn, splits each line into verb and argument, and hands it to a test's
 * override or to the default handler. Transfers need a fixed order: open a data listener, announce
 * its port, send the 150 reply, accept, move the bytes, close, then send the final reply. Handler
 * results steer the connection: true reads the next command, false drops the link.
 */
#include "ftpfixtures.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pwd.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/temptree.h"
#include "platform/wstr.h"

namespace testing_ftp {

namespace {

EVP_PKEY* newKey() { return EVP_EC_gen("P-256"); }

// The context names issuer and subject so that extension text referring to either can be resolved.
// X509_add_ext stores its own copy, hence the free at the end.
void addExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Owns nothing by itself: whoever holds it must free both pointers, which `save` does unless told
// to keep them.
struct Made {
  X509* cert;
  EVP_PKEY* key;
};

// Validity is given in days relative to now, negative for the past. A null `issuer` makes the
// certificate self-signed, and `san` and `eku` are read only when `ca` is false, so a CA may pass
// null for both.
Made makeCert(const char* cn, const char* san, const Made* issuer, long fromDays, long toDays, bool ca,
              const char* eku) {
  // Gives each certificate of the run its own serial, since one issuer must not repeat a number.
  static long serial = 1;
  Made m{X509_new(), newKey()};
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(m.cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(m.cert), serial++);
  // With -10 and -1 the period runs from 864000 to 86400 seconds ago, which is an expired
  // certificate; with 2 and 30 it begins two days from now.
  X509_gmtime_adj(X509_getm_notBefore(m.cert), fromDays * 86400);
  X509_gmtime_adj(X509_getm_notAfter(m.cert), toDays * 86400);
  X509_set_pubkey(m.cert, m.key);
  X509_NAME* name = X509_get_subject_name(m.cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quadrell tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509* issuerCert = issuer ? issuer->cert : m.cert;
  X509_set_issuer_name(m.cert, X509_get_subject_name(issuerCert));
  if (ca) {
    addExt(m.cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
    addExt(m.cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExt(m.cert, issuerCert, NID_basic_constraints, "CA:FALSE");
    addExt(m.cert, issuerCert, NID_subject_alt_name, san);
    addExt(m.cert, issuerCert, NID_ext_key_usage, eku);
  }
  // Signing comes last because the signature covers the names, dates, key and extensions set
  // above; a later change would invalidate it.
  X509_sign(m.cert, issuer ? issuer->key : m.key, EVP_sha256());
  return m;
}

// Writes the certificate and its key, and frees them unless `keep` (the CA signs the others).
CertFiles save(const std::string& dir, const char* name, const Made& m, bool keep = false) {
  CertFiles f{dir + "/" + name + ".crt", dir + "/" + name + ".key"};
  FILE* c = fopen(f.cert.c_str(), "w");
  PEM_write_X509(c, m.cert);
  fclose(c);
  FILE* k = fopen(f.key.c_str(), "w");
  PEM_write_PrivateKey(k, m.key, nullptr, nullptr, 0, nullptr, nullptr);
  fclose(k);
  if (!keep) {
    X509_free(m.cert);
    EVP_PKEY_free(m.key);
  }
  return f;
}

TestCerts makeAll() {
  TestCerts t;
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/qdrcerts.XXXXXX";
  t.dir = mkdtemp(pattern);
  const char* san = "DNS:localhost,IP:127.0.0.1";
  // The CA is kept in memory past its `save` because its key signs the certificates below; it is
  // freed once the last one is made.
  Made ca = makeCert("Quadrell Test CA", nullptr, nullptr, -1, 30, true, nullptr);
  t.ca = save(t.dir, "ca", ca, true);
  t.valid = save(t.dir, "valid", makeCert("localhost", san, &ca, -1, 30, false, "serverAuth"));
  t.expired = save(t.dir, "expired", makeCert("localhost", san, &ca, -10, -1, false, "serverAuth"));
  t.notYetValid = save(t.dir, "notyet", makeCert("localhost", san, &ca, 2, 30, false, "serverAuth"));
  t.otherName = save(t.dir, "other", makeCert("other.example", "DNS:other.example", &ca, -1, 30, false, "serverAuth"));
  t.selfSigned = save(t.dir, "self", makeCert("localhost", san, nullptr, -1, 30, false, "serverAuth"));
  t.clientOnly = save(t.dir, "client", makeCert("localhost", san, &ca, -1, 30, false, "clientAuth"));
  X509_free(ca.cert);
  EVP_PKEY_free(ca.key);
  // Readable by the servers' own user.
  chmod(t.dir.c_str(), 0755);
  for (const CertFiles* f : {&t.ca, &t.valid, &t.expired, &t.notYetValid, &t.otherName, &t.selfSigned, &t.clientOnly}) {
    chmod(f->cert.c_str(), 0644);
    chmod(f->key.c_str(), 0644);
  }
  return t;
}

// Binding to port 0 lets the system pick an unused port, which getsockname then reports. The
// socket is closed again so that a server can bind the number itself; nothing reserves it in
// between.
int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Unlike `freePort`, this keeps the socket: it returns it already listening, and the caller must
// close it. Close-on-exec keeps it out of the server processes started by fork and exec.
int listenLoopback(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 8);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// Limits blocking reads and writes to five seconds each. A timed-out read looks like the end of
// the link to `readLine` and `receiveData`, so a client silent for that long on the control link
// is dropped.
void timeouts(int fd) {
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

const TestCerts& testCerts() {
  // Made once per test program; the folder goes when the program ends.
  static struct Holder {
    TestCerts certs = makeAll();
    ~Holder() {
      std::string rm = "rm -rf " + certs.dir;
      if (system(rm.c_str()) != 0) fprintf(stderr, "could not remove %s\n", certs.dir.c_str());
    }
  } holder;
  return holder.certs;
}

// OpenSSL consults this variable when it loads its default trust paths, so a context that loaded
// them earlier is not affected.
void trustTestCa() { setenv("SSL_CERT_FILE", testCerts().ca.cert.c_str(), 1); }

FTPSESSION* newSession(int port, DWORD mode, const char16_t* user, const char16_t* password) {
  FTPSESSION* s = ftpAllocSession();
  wcscpy(s->wszHost, u"127.0.0.1");
  s->dwPort = static_cast<DWORD>(port);
  s->dwMode = mode;
  wcscpy(s->wszUser, user);
  wcscpy(s->wszPassword, password);
  return s;
}

// ---- vsftpd ----

Vsftpd::Vsftpd(bool implicitTls, const CertFiles& cert, bool tls) {
  char pattern[] = "/tmp/qdrvsftpd.XXXXXX";
  dir_ = mkdtemp(pattern);
  root_ = dir_ + "/root";
  mkdir(root_.c_str(), 0755);
  mkdir((dir_ + "/empty").c_str(), 0755);
  std::ifstream c(cert.cert), k(cert.key);
  // The server gets copies because the chown below changes the owner of everything in this folder;
  // the shared certificates keep theirs.
  std::ofstream(dir_ + "/cert.pem") << c.rdbuf();
  std::ofstream(dir_ + "/key.pem") << k.rdbuf();
  port_ = freePort();
  // Reserves 40 passive ports that leave out the control port and stay below 65536. Port 45000
  // gives 45001 to 45040, while 60500 gives 60460 to 60499.
  int pasv = port_ > 60000 ? port_ - 40 : port_ + 1;
  std::ofstream conf(dir_ + "/vsftpd.conf");
  conf << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port_
       << "\nbackground=NO\nseccomp_sandbox=NO\nrun_as_launching_user=YES\nanonymous_enable=YES\nlocal_enable=NO\n"
          "ftp_username=nobody\nanon_root="
       << root_
       << "\nwrite_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
          "anon_umask=022\nssl_enable=" << (tls ? "YES" : "NO") << "\n"
          "allow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
          "implicit_ssl="
       << (implicitTls ? "YES" : "NO") << "\nrsa_cert_file=" << dir_ << "/cert.pem\nrsa_private_key_file=" << dir_
       << "/key.pem\nsecure_chroot_dir=" << dir_ << "/empty\nvsftpd_log_file=" << dir_
       << "/log\nxferlog_enable=YES\npasv_min_port=" << pasv << "\npasv_max_port=" << pasv + 39 << "\n";
  // Flushes the settings to disk before the child process reads them.
  conf.close();
  passwd* nobody = getpwnam("nobody");
  std::string own = "chown -R nobody:nogroup " + dir_;
  // Changing the owner needs root rights. If this or another condition fails, `pid_` stays -1 and
  // `running()` reports false, so callers must check it before using the port.
  if (!nobody || system(own.c_str()) != 0 || access("/usr/sbin/vsftpd", X_OK) != 0) return;
  int in[2];
  if (pipe(in) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    // Puts the server in a process group of its own, so that the destructor can signal it together
    // with the processes it forks for its connections.
    setpgid(0, 0);
    dup2(in[0], 0);
    close(in[1]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::string confPath = dir_ + "/vsftpd.conf";
    execl("/usr/bin/setpriv", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/sbin/vsftpd",
          confPath.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  pid_ = pid;
  // The write end stays open: the server reads nothing from it, and never sees an end.
  (void)in[1];
  // Tries to connect every 10 ms, up to 500 times, until the server accepts. The waitpid call
  // notices a child that has already exited, for example with 127 after a failed exec, and ends
  // the wait early.
  for (int i = 0; i < 500; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (up) return;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
    usleep(10000);
  }
  pid_ = -1;
}

Vsftpd::~Vsftpd() {
  if (pid_ > 0) {
    // The negative number signals the whole process group; the wait then reaps the direct child
    // only.
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::string rm = "rm -rf " + dir_;
  if (system(rm.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir_.c_str());
}

std::string Vsftpd::log() const {
  // A log that does not exist yet reads as an empty string.
  std::ifstream f(dir_ + "/log");
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// ---- pyftpdlib ----

PlainFtpd::PlainFtpd() {
  char pattern[] = "/tmp/qdrplainftpd.XXXXXX";
  root_ = mkdtemp(pattern);
  // The script reports its port as the first line of its standard output, which this pipe carries
  // back.
  int out[2];
  if (pipe(out) != 0) return;
  std::string script = std::string(QDR_SOURCE_DIR) + "/tests/tools/plainftpd.py";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl("/usr/bin/python3", "python3", script.c_str(), root_.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must drop its copy of the write end; otherwise a script that dies early would never
  // show up as the end of the pipe, and the poll below would run into its timeout.
  close(out[1]);
  pid_ = pid;
  std::string line;
  char ch;
  // Reads one byte at a time up to the newline, waiting at most 10 s for each byte. An early end
  // or a timeout leaves the line empty or cut short; atoi turns an empty line into 0, which counts
  // as a failed start.
  pollfd p{out[0], POLLIN, 0};
  while (poll(&p, 1, 10000) == 1 && read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
  close(out[0]);
  port_ = atoi(line.c_str());
  if (port_ <= 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

PlainFtpd::~PlainFtpd() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::string rm = "rm -rf " + root_;
  if (system(rm.c_str()) != 0) fprintf(stderr, "could not remove %s\n", root_.c_str());
}

// ---- The scripted server ----

bool ScriptConn::readLine(std::string* line) {
  // One read may bring several commands or part of one, so the remainder stays in `pending`. If
  // "USER a" and "PASS b" arrive together, the second call answers from the buffer without
  // touching the socket.
  for (;;) {
    size_t nl = pending.find('\n');
    if (nl != std::string::npos) {
      *line = pending.substr(0, nl);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      pending.erase(0, nl + 1);
      return true;
    }
    char buf[4096];
    int n = ssl ? SSL_read(static_cast<SSL*>(ssl), buf, sizeof buf) : static_cast<int>(recv(fd, buf, sizeof buf, 0));
    // End of stream, error and timeout all end here, and an unfinished line is not handed out.
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
  }
}

// Failures are not reported; the command loop learns that the client has gone from its next read.
// SSL_write takes no MSG_NOSIGNAL flag, which is why the server thread blocks SIGPIPE.
void ScriptConn::send(const std::string& bytes) {
  if (fd < 0) return;
  if (ssl) SSL_write(static_cast<SSL*>(ssl), bytes.data(), static_cast<int>(bytes.size()));
  else if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return;
}

// Replaces a listener left from an earlier passive command, so a client may ask twice. The client
// can connect as soon as this returns, before `acceptData` runs, because the system queues the
// connection.
int ScriptConn::listenData() {
  if (dataListen >= 0) ::close(dataListen);
  int port = 0;
  dataListen = listenLoopback(&port);
  return port;
}

bool ScriptConn::acceptData() {
  // Without a preceding passive command the descriptor is -1, which poll ignores, so the call
  // waits its five seconds and then fails.
  pollfd p{dataListen, POLLIN, 0};
  if (poll(&p, 1, 5000) != 1) return false;
  dataFd = accept4(dataListen, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(dataListen);
  // Each listener serves one data connection; the next transfer needs a new passive command.
  dataListen = -1;
  if (dataFd < 0) return false;
  timeouts(dataFd);
  // Data links use TLS exactly when the control link does, whatever PROT the client sent. The
  // handshake runs here, so the 150 reply must already be out for a client that waits for it.
  if (ssl) {
    SSL* d = SSL_new(static_cast<SSL_CTX*>(ctx));
    SSL_set_fd(d, dataFd);
    if (SSL_accept(d) != 1) {
      SSL_free(d);
      ::close(dataFd);
      dataFd = -1;
      return false;
    }
    dataSsl = d;
  }
  return true;
}

void ScriptConn::sendData(const std::string& bytes) {
  for (size_t off = 0; off < bytes.size();) {
    // Pieces of at most 64 KiB keep the length within the int that SSL_write takes.
    size_t n = std::min<size_t>(bytes.size() - off, 65536);
    int sent = dataSsl ? SSL_write(static_cast<SSL*>(dataSsl), bytes.data() + off, static_cast<int>(n))
                       : static_cast<int>(::send(dataFd, bytes.data() + off, n, MSG_NOSIGNAL));
    if (sent <= 0) return;
    off += static_cast<size_t>(sent);
  }
}

std::string ScriptConn::receiveData(size_t limit) {
  std::string out;
  char buf[65536];
  while (out.size() < limit) {
    // Never asks for more than the limit still allows: with 100000, the first read takes up to
    // 65536 bytes and, if that came in full, the next up to 34464. A limit of 0 returns at once
    // without reading.
    size_t want = std::min(sizeof buf, limit - out.size());
    int n = dataSsl ? SSL_read(static_cast<SSL*>(dataSsl), buf, static_cast<int>(want))
                    : static_cast<int>(recv(dataFd, buf, want, 0));
    if (n <= 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// May be called with nothing open, and also discards a listener that no client used. For TLS the
// close notification goes out first, so the client can tell a proper end from a cut link.
void ScriptConn::closeData() {
  if (dataSsl) {
    SSL_shutdown(static_cast<SSL*>(dataSsl));
    SSL_free(static_cast<SSL*>(dataSsl));
    dataSsl = nullptr;
  }
  if (dataFd >= 0) ::close(dataFd);
  if (dataListen >= 0) ::close(dataListen);
  dataFd = dataListen = -1;
}

void ScriptConn::resetData() {
  // Lingering with a zero timeout makes the close below send a reset in place of the normal TCP
  // ending. It must be set before that close.
  linger hard{1, 0};
  setsockopt(dataFd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  SSL_free(static_cast<SSL*>(dataSsl));  // sends nothing: no close notification goes out
  dataSsl = nullptr;
  ::close(dataFd);
  dataFd = -1;
}

void ScriptConn::waitForClientToGo() {
  char byte;
  for (int waited = 0; waited < 30000; waited += 100) {
    pollfd p{fd, POLLIN, 0};
    // Peeking leaves bytes that the client sent in the socket, so they do not count as read; a
    // result of zero or less means that the client has gone.
    if (poll(&p, 1, 100) == 1 && recv(fd, &byte, 1, MSG_PEEK) <= 0) return;
  }
}

// Safe to repeat, since what is released is also cleared. The -1 in `fd` ends the loop in `serve`,
// so an override may call this and still return true.
void ScriptConn::close() {
  closeData();
  if (ssl) {
    SSL_free(static_cast<SSL*>(ssl));
    ssl = nullptr;
  }
  if (fd >= 0) ::close(fd);
  fd = -1;
}

ScriptServer::ScriptServer(const CertFiles* tlsCert) {
  // The listener exists before the thread starts, so `port()` is valid and clients can connect as
  // soon as the constructor returns.
  listenFd_ = listenLoopback(&port_);
  if (tlsCert) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(ctx, tlsCert->cert.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx, tlsCert->key.c_str(), SSL_FILETYPE_PEM);
    ctx_ = ctx;
  }
  thread_ = std::thread([this] {
    // The server's own TLS writes to a client that went away must not end the test program; the
    // client's thread keeps SIGPIPE as it is, so that the client is tested without this help.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    serve();
  });
}

ScriptServer::~ScriptServer() {
  // The order matters: the flag ends the loop, the shutdown wakes a waiting poll, and the join
  // makes sure that the thread no longer uses the socket or the TLS context before they are
  // released. A connection still open delays the join until its handler finishes.
  stop_ = true;
  shutdown(listenFd_, SHUT_RDWR);
  thread_.join();
  close(listenFd_);
  if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void ScriptServer::serve() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The short timeout lets the loop look at `stop_` again even when no client comes.
    if (poll(&p, 1, 50) != 1) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted before the TLS handshake, so clients that refuse the certificate are included.
    ++connections;
    timeouts(fd);
    ScriptConn c;
    c.fd = fd;
    c.ctx = ctx_;
    if (ctx_) {
      SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
      SSL_set_fd(ssl, fd);
      c.ssl = ssl;
      if (SSL_accept(ssl) != 1) {
        c.close();
        continue;
      }
    }
    // An empty greeting sends nothing, which leaves the client waiting for its first reply.
    if (!greeting.empty()) c.send(greeting + "\r\n");
    std::string line;
    while (c.fd >= 0 && c.readLine(&line)) {
      // Splits at the first blank only: "RETR /a b.txt" gives "RETR" and "/a b.txt", and "PWD"
      // gives an empty argument. Verbs are matched as sent, including their case.
      size_t blank = line.find(' ');
      std::string verb = line.substr(0, blank);
      std::string arg = blank == std::string::npos ? "" : line.substr(blank + 1);
      Verb own;
      {
        // The override is copied under the lock but runs outside it, so it may itself call
        // `setVerb` or `commands()` without a deadlock, and replacing it meanwhile does not
        // disturb the running call.
        std::lock_guard<std::mutex> lock(mutex_);
        commands_ += line + "\n";
        auto it = verbs_.find(verb);
        if (it != verbs_.end()) own = it->second;
      }
      bool keep = own ? own(c, arg) : handle(c, verb, arg);
      if (!keep) break;
    }
    c.close();
  }
}

int ScriptServer::passive(ScriptConn& c) {
  int port = c.listenData();
  // A misbehaving store is met in the middle of the file: a small window keeps the client from
  // handing the whole file to the system before the server reads it.
  if (fault != Fault::None) {
    // Set on the listener before its port is announced, because accepted sockets inherit the size.
    int window = 65536;
    setsockopt(c.dataListen, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  }
  return port;
}

bool ScriptServer::handle(ScriptConn& c, const std::string& verb, const std::string& arg) {
  if (verb == "USER") c.reply("331 Password please");
  else if (verb == "PASS") c.reply(arg == "secret" ? "230 Logged in" : "530 Login incorrect.");
  else if (verb == "FEAT") c.reply(feat);
  else if (verb == "PWD") c.reply("257 \"/\" is the current folder");
  else if (verb == "EPSV") c.reply("229 Entering Extended Passive Mode (|||" + std::to_string(passive(c)) + "|)");
  else if (verb == "PASV") {
    int port = passive(c);
    // The port travels as two bytes: 50000 becomes 195,80, since 195 * 256 + 80 = 50000. The
    // address is deliberately not the loopback one listened on, so a transfer works only if the
    // client ignores it and uses the control connection's host.
    c.reply("227 Entering Passive Mode (10,9,8,7," + std::to_string(port / 256) + "," + std::to_string(port % 256) + ")");
  } else if (verb == "LIST" || verb == "MLSD") {
    c.reply("150 Here it comes");
    if (!c.acceptData()) return false;
    c.sendData(listing);
    // The end of the data connection marks the end of the listing, so it comes before the 226.
    c.closeData();
    c.reply("226 Done");
  } else if (verb == "RETR") {
    auto it = files.find(arg);
    if (it == files.end()) {
      // Discards the listener, since no transfer will follow.
      c.closeData();
      c.reply("550 No such file");
      return true;
    }
    c.reply("150 Sending");
    if (!c.acceptData()) return false;
    return retrieve(c, it->second);
  } else if (verb == "STOR") {
    c.reply("150 Ready");
    if (!c.acceptData()) return false;
    return store(c, arg);
  } else if (verb == "SIZE" || verb == "MLST") {
    auto it = files.find(arg);
    // An empty string stands for a missing file; a file without content gives "0" and is still
    // found.
    std::string size = it == files.end() ? "" : std::to_string(it->second.size());
    if (size.empty()) c.reply("550 No such file");
    else if (verb == "SIZE") c.reply("213 " + size);
    else c.reply("250-Listing " + arg + "\r\n type=file;size=" + size + "; " + arg + "\r\n250 End");
  } else if (verb == "DELE") c.reply(files.erase(arg) ? "250 Deleted" : "550 No such file");
  else if (verb == "RNFR") {
    // Remembered on the connection, because the new name arrives in a separate command.
    c.renameFrom = arg;
    c.reply(files.count(arg) ? "350 Ready for RNTO" : "550 No such file");
  } else if (verb == "RNTO") {
    files[arg] = files[c.renameFrom];
    files.erase(c.renameFrom);
    c.reply("250 Renamed");
  } else if (verb == "QUIT") {
    c.reply("221 Bye");
    return false;
  } else if (verb == "CWD" || verb == "RMD") c.reply("250 OK");
  else if (verb == "MKD") c.reply("257 \"" + arg + "\" made");
  else if (verb == "MFMT") c.reply("213 Modify=" + arg);
  else if (verb == "TYPE" || verb == "OPTS" || verb == "PBSZ" || verb == "PROT") c.reply("200 OK");
  else c.reply("502 Not implemented");
  return true;
}

bool ScriptServer::retrieve(ScriptConn& c, const std::string& bytes) {
  // Read once, so a test that changes the fault during a transfer cannot mix two behaviours. The
  // cut is capped at the file's size: a 10-byte file with `faultAfter` 100 is sent whole before
  // the fault plays out.
  Fault f = fault;
  c.sendData(f == Fault::None ? bytes : bytes.substr(0, std::min(bytes.size(), size_t(faultAfter))));
  switch (f) {
    case Fault::None:
    case Fault::Short:
      c.closeData();
      c.reply("226 Done");
      return true;
    case Fault::Abort:
      c.closeData();
      c.reply("426 Connection closed; transfer aborted");
      return true;
    case Fault::Reset:
      c.resetData();
      return false;
    case Fault::Stall:
      c.waitForClientToGo();
      return false;
  }
  return false;
}

bool ScriptServer::store(ScriptConn& c, const std::string& path) {
  Fault f = fault;
  if (f == Fault::None || f == Fault::Short) {
    // Reading to the end lets the client finish its upload normally, so under Short only the
    // stored content shows the loss.
    std::string got = c.receiveData();
    files[path] = f == Fault::None ? got : got.substr(0, std::min(got.size(), size_t(faultAfter)));
    c.closeData();
    c.reply("226 Stored");
    return true;
  }
  // Takes at most `faultAfter` bytes, leaves the rest unread and records the partial file before
  // the fault is played. With 0 the file is stored empty.
  files[path] = c.receiveData(faultAfter);
  switch (f) {
    case Fault::Abort:
      c.closeData();
      c.reply("426 Connection closed; transfer aborted");
      return true;
    case Fault::Reset:
      c.resetData();
      return false;
    default:
      c.waitForClientToGo();
      return false;
  }
}

}  // namespace testing_ftp
