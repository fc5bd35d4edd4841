// A stand-in for the companion program of the status file qbar.dat:
//
//   qaappartner QBAR LOG current|first [--flag FLAG CHAR]
//
// Watches QBAR for commands (state 'Y' from the program), checks each record's checksum and
// answers by rewriting the record in place (written at offset 0, then cut), as a partner does.
// Each command is logged to LOG as "cmd=<byte> path=<first text> text=<command text> sum=ok|bad".
// The reply follows the command text (its CR taken off): "T", "U", "t", "u", "k", "s", "X" answer
// that letter; "e" an 'e' without text; "e:TEXT" an 'e' with TEXT; "badsum:TEXT" an 'e' with TEXT
// under a wrong checksum; "short" a 'T' record of 10 bytes; "byname" 'U' for a path whose name
// starts with "un", else 't'. A record with a wrong checksum is answered 'e' "bad checksum".
// With --flag it first writes CHAR to FLAG and holds the file under an exclusive flock for its
// whole life. "ready" is logged once it watches. It ends on the quit record ('Q') or after a
// minute without one.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

unsigned short checksum(const std::string& bytes) {
  unsigned short sum = 0;
  for (unsigned char c : bytes) sum = static_cast<unsigned short>(((sum << 1) | (sum >> 15)) + c);
  return sum;
}

void putWord(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

std::string readAll(const char* path) {
  std::string bytes;
  int fd = open(path, O_RDONLY);
  if (fd < 0) return bytes;
  char buffer[8192];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(n));
  close(fd);
  return bytes;
}

void log(const char* path, const std::string& line) {
  FILE* f = std::fopen(path, "ab");
  if (!f) return;
  std::fputs(line.c_str(), f);
  std::fputc('\n', f);
  std::fclose(f);
}

// The reply record: the program's header with the letter in the status byte, the texts, the
// checksum (spoiled on request) and the sequence.
std::string reply(const std::string& record, size_t header, char letter, const std::vector<std::string>& texts,
                  bool spoil) {
  std::string out = record.substr(0, header);
  out[6] = letter;
  for (const std::string& t : texts) out += t + '\0';
  putWord(out, checksum(out) + (spoil ? 1u : 0u));
  out += record.substr(0, 2);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const char* qbar = argv[1];
  const char* logPath = argv[2];
  const bool current = std::strcmp(argv[3], "current") == 0;
  const size_t header = current ? 19 : 11;
  const size_t textCount = current ? 3 : 2;
  const char ours = current ? '\x82' : '-';
  int flagFd = -1;
  if (argc >= 7 && std::strcmp(argv[4], "--flag") == 0) {
    flagFd = open(argv[5], O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (flagFd < 0 || write(flagFd, argv[6], std::strlen(argv[6])) < 0 || flock(flagFd, LOCK_EX) != 0) return 3;
  }
  log(logPath, "ready");
  auto idleSince = std::chrono::steady_clock::now();
  std::string answered;
  while (std::chrono::steady_clock::now() - idleSince < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string record = readAll(qbar);
    if (record.size() < header || record[6] != ours) continue;
    if (record[8] == 'Q') break;
    if (record[8] != 'Y' || record == answered) continue;
    idleSince = std::chrono::steady_clock::now();
    std::vector<std::string> texts;
    size_t at = header;
    for (size_t i = 0; i < textCount; ++i) {
      const size_t zero = record.find('\0', at);
      if (zero == std::string::npos) break;
      texts.push_back(record.substr(at, zero - at));
      at = zero + 1;
    }
    if (texts.size() != textCount || at + 4 > record.size()) continue;  // caught halfway through a write
    const unsigned stored = static_cast<unsigned char>(record[at]) | static_cast<unsigned char>(record[at + 1]) << 8;
    const bool sumOk = stored == checksum(record.substr(0, at));
    std::string command = texts.back();
    if (!command.empty() && command.back() == '\r') command.pop_back();
    log(logPath, "cmd=" + std::string(1, record[9]) + " path=" + texts[0] + " text=" + command +
                     " sum=" + (sumOk ? "ok" : "bad"));
    answered = record;
    std::vector<std::string> out(texts.begin(), texts.end() - 1);
    char letter = 'e';
    bool spoil = false;
    std::string text;
    if (!sumOk) {
      text = "bad checksum";
    } else if (command.size() == 1) {
      letter = command[0];
    } else if (command.rfind("e:", 0) == 0) {
      text = command.substr(2);
    } else if (command.rfind("badsum:", 0) == 0) {
      text = command.substr(7);
      spoil = true;
    } else if (command == "byname") {
      const std::string name = texts[0].substr(texts[0].rfind('/') + 1);
      letter = name.rfind("un", 0) == 0 ? 'U' : 't';
    } else if (command == "short") {
      letter = 'T';
    }
    out.push_back(text);
    std::string bytes = reply(record, header, letter, out, spoil);
    if (command == "short") bytes.resize(10);
    int fd = open(qbar, O_WRONLY);
    if (fd < 0) continue;
    if (pwrite(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()) || ftruncate(fd, off_t(bytes.size())) != 0)
      log(logPath, "write failed");
    close(fd);
  }
  if (flagFd >= 0) close(flagFd);
  return 0;
}
