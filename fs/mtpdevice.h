// The portable devices the phone provider (fs/mtp.h) reaches: a small interface with two sides,
// libmtp (libmtp.so.9, loaded by name) and a fake device over a folder for tests and trials,
// chosen by QDR_MTP_FAKE (the folder whose subfolders are the devices, theirs the storages).
//
// Object ids are the device's 32-bit ids; a storage's own top level has the parent id 0. Names
// are UTF-8 as the device gives them; times are seconds since 1970 (UTC).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

struct MTPSTORAGEINFO {
  uint32_t id = 0;
  std::string description;
  uint64_t freeBytes = 0, capacity = 0;
};

struct MTPOBJECTINFO {
  uint32_t id = 0;
  std::string name;
  uint64_t size = 0;
  int64_t modified = 0;  // 0 when not given
  bool folder = false;
};

// Receives the bytes of a download; false stops it (1235).
using MTPSINK = std::function<bool(const void* data, size_t size)>;
// Gives at most `size` bytes of an upload into `data`: the count, 0 at the end, -1 on an error.
using MTPSOURCE = std::function<long(void* data, size_t size)>;

// One open device; results are 0 or a Windows error code, with the device's text in lastError().
class MtpDevice {
 public:
  virtual ~MtpDevice() = default;
  [[nodiscard]] virtual DWORD storages(std::vector<MTPSTORAGEINFO>& out) = 0;
  [[nodiscard]] virtual DWORD children(uint32_t storage, uint32_t parent, std::vector<MTPOBJECTINFO>& out) = 0;
  // Delivers the object's bytes to the sink; `*delivered` counts them, also after a failure.
  [[nodiscard]] virtual DWORD download(uint32_t id, const MTPSINK& sink, uint64_t* delivered) = 0;
  [[nodiscard]]
  virtual DWORD upload(uint32_t storage, uint32_t parent, const std::string& name, uint64_t size, int64_t modified,
                       const MTPSOURCE& source, uint32_t* newId) = 0;
  [[nodiscard]] virtual DWORD remove(uint32_t id) = 0;
  [[nodiscard]]
  virtual DWORD makeFolder(uint32_t storage, uint32_t parent, const std::string& name, uint32_t* newId) = 0;
  [[nodiscard]] virtual DWORD rename(uint32_t id, const std::string& name) = 0;
  [[nodiscard]] virtual DWORD move(uint32_t id, uint32_t storage, uint32_t parent) = 0;
  virtual std::string lastError() = 0;
};

// The connected devices by name (the owner's "friendly" name, else the model): 0, or 50 with the
// reason (the library is missing) in `message`.
[[nodiscard]] DWORD mtpDetectDevices(std::vector<std::string>& names, std::string& message);
// Opens the `index`th device of the last detection: 0, or an error with the reason (another
// program holds it) in `message`.
[[nodiscard]] DWORD mtpOpenDevice(size_t index, std::unique_ptr<MtpDevice>& out, std::string& message);

// The libmtp side alone (what the two functions above use without QDR_MTP_FAKE).
[[nodiscard]] DWORD mtpLibDetect(std::vector<std::string>& names, std::string& message);
[[nodiscard]] DWORD mtpLibOpen(size_t index, std::unique_ptr<MtpDevice>& out, std::string& message);

// The fake side's switches, for tests: deliveries that come short (each download until the count
// is used up stops after half the bytes), a device that refuses renames and moves, uploads that
// fail after some bytes (the partial object stays, as on a device), a device another program
// holds, and the count of storage questions.
struct MTPFAKESWITCHES {
  int shortDeliveries = 0;
  bool refuseRename = false;
  long failUploadAfter = -1;
  bool held = false;
  int storageQuestions = 0;
};
extern MTPFAKESWITCHES gMtpFake;
[[nodiscard]] DWORD mtpFakeDetect(const std::string& folder, std::vector<std::string>& names, std::string& message);
[[nodiscard]] DWORD mtpFakeOpen(const std::string& folder, const std::string& name, std::unique_ptr<MtpDevice>& out,
                  std::string& message);
