// The libmtp side of the portable devices: libmtp.so.9 loaded by name when first needed (its
// types from libmtp-dev's header only), the raw devices of one detection, and each open device.
#include <libmtp.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "fs/mtpdevice.h"
#include "platform/dynlib.h"
#include "platform/winerror.h"

namespace {


// The entry points used, bound once.
struct LibMtp {
  // The signatures have to agree with libmtp.h by hand, since the cast that fills these pointers
  // checks nothing.
  void (*Init)();
  LIBMTP_error_number_t (*Detect_Raw_Devices)(LIBMTP_raw_device_t**, int*);
  LIBMTP_mtpdevice_t* (*Open_Raw_Device_Uncached)(LIBMTP_raw_device_t*);
  void (*Release_Device)(LIBMTP_mtpdevice_t*);
  char* (*Get_Friendlyname)(LIBMTP_mtpdevice_t*);
  char* (*Get_Modelname)(LIBMTP_mtpdevice_t*);
  int (*Get_Storage)(LIBMTP_mtpdevice_t*, int);
  LIBMTP_file_t* (*Get_Files_And_Folders)(LIBMTP_mtpdevice_t*, uint32_t, uint32_t);
  void (*destroy_file_t)(LIBMTP_file_t*);
  LIBMTP_file_t* (*new_file_t)();
  int (*Get_File_To_Handler)(LIBMTP_mtpdevice_t*, uint32_t, MTPDataPutFunc, void*, LIBMTP_progressfunc_t,
                             const void*);
  int (*Send_File_From_Handler)(LIBMTP_mtpdevice_t*, MTPDataGetFunc, void*, LIBMTP_file_t*, LIBMTP_progressfunc_t,
                                const void*);
  int (*Delete_Object)(LIBMTP_mtpdevice_t*, uint32_t);
  uint32_t (*Create_Folder)(LIBMTP_mtpdevice_t*, char*, uint32_t, uint32_t);
  int (*Set_Object_String)(LIBMTP_mtpdevice_t*, uint32_t, LIBMTP_property_t, const char*);
  int (*Move_Object)(LIBMTP_mtpdevice_t*, uint32_t, uint32_t, uint32_t);
  LIBMTP_error_t* (*Get_Errorstack)(LIBMTP_mtpdevice_t*);
  void (*Clear_Errorstack)(LIBMTP_mtpdevice_t*);
};

// Bound at the first question that finds the library (a library installed later is found then).
const LibMtp* boundLibrary() {
  static std::mutex lock;
  static LibMtp lib;
  static bool bound = false;
  // Held for the whole attempt, so two threads asking at once cannot both load and initialise the
  // library.
  std::lock_guard guard(lock);
  if (bound) return &lib;
  // The lambda lets a failed attempt return early while the last line of the function still
  // decides the result. bound stays false then, and the next call tries again.
  [] {
    HMODULE module = LoadLibraryW(u"libmtp.so.9");
    if (!module) return;
    bool all = true;
    // Goes on after a missing symbol and records it in all, so the decision is made once, after
    // the last name.
    auto bind = [&](auto& slot, const char* name) {
      FARPROC p = GetProcAddress(module, name);
      all = all && p;
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(p);
    };
    bind(lib.Init, "LIBMTP_Init");
    bind(lib.Detect_Raw_Devices, "LIBMTP_Detect_Raw_Devices");
    bind(lib.Open_Raw_Device_Uncached, "LIBMTP_Open_Raw_Device_Uncached");
    bind(lib.Release_Device, "LIBMTP_Release_Device");
    bind(lib.Get_Friendlyname, "LIBMTP_Get_Friendlyname");
    bind(lib.Get_Modelname, "LIBMTP_Get_Modelname");
    bind(lib.Get_Storage, "LIBMTP_Get_Storage");
    bind(lib.Get_Files_And_Folders, "LIBMTP_Get_Files_And_Folders");
    bind(lib.destroy_file_t, "LIBMTP_destroy_file_t");
    bind(lib.new_file_t, "LIBMTP_new_file_t");
    bind(lib.Get_File_To_Handler, "LIBMTP_Get_File_To_Handler");
    bind(lib.Send_File_From_Handler, "LIBMTP_Send_File_From_Handler");
    bind(lib.Delete_Object, "LIBMTP_Delete_Object");
    bind(lib.Create_Folder, "LIBMTP_Create_Folder");
    bind(lib.Set_Object_String, "LIBMTP_Set_Object_String");
    bind(lib.Move_Object, "LIBMTP_Move_Object");
    bind(lib.Get_Errorstack, "LIBMTP_Get_Errorstack");
    bind(lib.Clear_Errorstack, "LIBMTP_Clear_Errorstack");
    // All or nothing: a library lacking one entry point is unloaded and counts as absent. The
    // pointers left in lib are not handed out, as bound is still false.
    if (!all) {
      FreeLibrary(module);
      return;
    }
    // LIBMTP_Init has to run before other libmtp calls, and it runs once because bound is set
    // right after it. The module stays loaded from here on, so LibDevice can keep the returned
    // pointer.
    lib.Init();
    bound = true;
  }();
  return bound ? &lib : nullptr;
}

// The raw devices of the last detection (libmtp's array, freed with free).
std::mutex gRawLock;
// Read and written under gRawLock together with gnRaw; the two must change as a pair, since gnRaw
// is the bound for indexing the array.
LIBMTP_raw_device_t* gRaw = nullptr;
int gnRaw = 0;

class LibDevice : public MtpDevice {
 public:
  // Takes over dev, which the destructor releases; lib is borrowed from boundLibrary.
  LibDevice(const LibMtp* lib, LIBMTP_mtpdevice_t* dev) : lib_(lib), dev_(dev) {}
  ~LibDevice() override { lib_->Release_Device(dev_); }

  DWORD storages(std::vector<MTPSTORAGEINFO>& out) override {
    out.clear();
    if (lib_->Get_Storage(dev_, LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0) return failure("storages");
    // Get_Storage hangs this list on the device, which keeps owning it, so nothing is freed here.
    for (LIBMTP_devicestorage_t* s = dev_->storage; s; s = s->next) {
      MTPSTORAGEINFO info;
      info.id = s->id;
      info.description = s->StorageDescription ? s->StorageDescription : "";
      info.freeBytes = s->FreeSpaceInBytes;
      info.capacity = s->MaxCapacity;
      out.push_back(info);
    }
    return 0;
  }

  DWORD children(uint32_t storage, uint32_t parent, std::vector<MTPOBJECTINFO>& out) override {
    out.clear();
    // A null list can mean an empty folder or a failure, and the error stack tells them apart. It
    // is emptied first so that an older error cannot make an empty folder look like a failed
    // listing.
    lib_->Clear_Errorstack(dev_);
    LIBMTP_file_t* files =
        lib_->Get_Files_And_Folders(dev_, storage, parent ? parent : LIBMTP_FILES_AND_FOLDERS_ROOT);
    if (!files && lib_->Get_Errorstack(dev_)) return failure("children");
    while (files) {
      MTPOBJECTINFO o;
      o.id = files->item_id;
      o.name = files->filename ? files->filename : "";
      o.folder = files->filetype == LIBMTP_FILETYPE_FOLDER;
      o.size = o.folder ? 0 : files->filesize;
      o.modified = files->modificationdate;
      out.push_back(o);
      // The link is read before destroy_file_t frees the node that holds it.
      LIBMTP_file_t* next = files->next;
      lib_->destroy_file_t(files);
      files = next;
    }
    return 0;
  }

  DWORD download(uint32_t id, const MTPSINK& sink, uint64_t* delivered) override {
    *delivered = 0;
    // State for the C callback, passed through its priv pointer because a lambda that converts to
    // a function pointer cannot capture. It can live on the stack, as Get_File_To_Handler runs the
    // transfer before it returns.
    struct Put {
      const MTPSINK* sink;
      uint64_t* delivered;
      bool stopped = false;
    } put{&sink, delivered};
    MTPDataPutFunc fn = [](void*, void* priv, uint32_t len, unsigned char* data, uint32_t* used) -> uint16_t {
      auto* p = static_cast<Put*>(priv);
      *used = len;
      // stopped records that the sink ended the transfer, so that the cancelled call is reported
      // as ERROR_REQUEST_ABORTED and not as a device failure. The refused chunk stays out of
      // *delivered, and lastError() keeps its earlier text.
      if (!(*p->sink)(data, len)) {
        p->stopped = true;
        return LIBMTP_HANDLER_RETURN_CANCEL;
      }
      *p->delivered += len;
      return LIBMTP_HANDLER_RETURN_OK;
    };
    lib_->Clear_Errorstack(dev_);
    if (lib_->Get_File_To_Handler(dev_, id, fn, &put, nullptr, nullptr) != 0)
      return put.stopped ? ERROR_REQUEST_ABORTED : failure("download");
    return 0;
  }

  DWORD upload(uint32_t storage, uint32_t parent, const std::string& name, uint64_t size, int64_t modified,
               const MTPSOURCE& source, uint32_t* newId) override {
    LIBMTP_file_t* file = lib_->new_file_t();
    if (!file) return ERROR_NOT_ENOUGH_MEMORY;
    // destroy_file_t frees the name along with the record, so it needs a malloc'd copy of its own.
    file->filename = strdup(name.c_str());
    file->filesize = size;
    // Passed on as it is, 0 included, whereas children() replaces 0 with libmtp's root constant.
    file->parent_id = parent;
    file->storage_id = storage;
    file->filetype = LIBMTP_FILETYPE_UNKNOWN;
    file->modificationdate = static_cast<time_t>(modified);
    struct Get {
      const MTPSOURCE* source;
      bool failed = false;
    } get{&source};
    MTPDataGetFunc fn = [](void*, void* priv, uint32_t want, unsigned char* data, uint32_t* got) -> uint16_t {
      auto* g = static_cast<Get*>(priv);
      long n = (*g->source)(data, want);
      // Cancelling makes Send_File_From_Handler return an error, and failed then tells a local
      // read error from one of the device.
      if (n < 0) {
        g->failed = true;
        return LIBMTP_HANDLER_RETURN_CANCEL;
      }
      *got = static_cast<uint32_t>(n);
      return LIBMTP_HANDLER_RETURN_OK;
    };
    lib_->Clear_Errorstack(dev_);
    int rc = lib_->Send_File_From_Handler(dev_, fn, &get, file, nullptr, nullptr);
    *newId = file->item_id;
    // item_id was copied out just before, since this frees the record. That happens whether or not
    // the send succeeded, so *newId is written in both cases.
    lib_->destroy_file_t(file);
    if (rc == 0) return 0;
    return get.failed ? ERROR_READ_FAULT_CODE : failure("upload");
  }

  DWORD remove(uint32_t id) override {
    // Emptied first so that the text failure() picks up belongs to this call; the other operations
    // on objects do the same.
    lib_->Clear_Errorstack(dev_);
    return lib_->Delete_Object(dev_, id) == 0 ? 0 : failure("remove");
  }

  DWORD makeFolder(uint32_t storage, uint32_t parent, const std::string& name, uint32_t* newId) override {
    lib_->Clear_Errorstack(dev_);
    // Create_Folder takes a non-const char* and may alter the text, so it gets a copy and the
    // caller's name stays as it was.
    std::string copy = name;
    *newId = lib_->Create_Folder(dev_, copy.data(), parent, storage);
    // Create_Folder returns the new folder's id, with 0 for failure.
    return *newId ? 0 : failure("makeFolder");
  }

  DWORD rename(uint32_t id, const std::string& name) override {
    lib_->Clear_Errorstack(dev_);
    // Renaming is a change of the object's file name property, so the id stays the same and a
    // device that does not let the property be set gives a failure.
    return lib_->Set_Object_String(dev_, id, LIBMTP_PROPERTY_ObjectFileName, name.c_str()) == 0 ? 0 : failure("rename");
  }

  DWORD move(uint32_t id, uint32_t storage, uint32_t parent) override {
    lib_->Clear_Errorstack(dev_);
    return lib_->Move_Object(dev_, id, storage, parent) == 0 ? 0 : failure("move");
  }

  std::string lastError() override { return message_; }

 private:
  static constexpr DWORD ERROR_READ_FAULT_CODE = 30;  // ERROR_READ_FAULT: the local file failed
  // Builds "operation: text" from the first entry of the error stack, or the operation alone when
  // there is none, then empties the stack. The text must be copied before the clearing frees it.
  // The result is ERROR_GEN_FAILURE whatever the cause, so the detail is in lastError().
  DWORD failure(const char* what) {
    message_ = what;
    if (LIBMTP_error_t* e = lib_->Get_Errorstack(dev_); e && e->error_text) message_ += std::string(": ") + e->error_text;
    lib_->Clear_Errorstack(dev_);
    return ERROR_GEN_FAILURE;
  }

  const LibMtp* lib_;
  // Owned: released once, in the destructor.
  LIBMTP_mtpdevice_t* dev_;
  std::string message_;
};

std::string nameOf(const LibMtp* lib, LIBMTP_mtpdevice_t* dev, const LIBMTP_raw_device_t& raw) {
  // Tries the friendly name, then the model, and takes the first that is not empty. Without an
  // open device both are skipped and the USB entry of the raw device has to do.
  for (char* (*get)(LIBMTP_mtpdevice_t*) : {lib->Get_Friendlyname, lib->Get_Modelname}) {
    char* text = dev ? get(dev) : nullptr;
    std::string name = text ? text : "";
    // libmtp hands over a malloc'd string; free accepts the null of a device that gave none.
    free(text);
    if (!name.empty()) return name;
  }
  std::string vendor = raw.device_entry.vendor ? raw.device_entry.vendor : "";
  std::string product = raw.device_entry.product ? raw.device_entry.product : "";
  // Joins vendor and product with a space when both are known, else gives the one there is. With
  // neither the name is empty.
  return vendor.empty() ? product : product.empty() ? vendor : vendor + " " + product;
}

}  // namespace

DWORD mtpLibDetect(std::vector<std::string>& names, std::string& message) {
  names.clear();
  const LibMtp* lib = boundLibrary();
  if (!lib) {
    message = "The portable-device library libmtp.so.9 is not installed";
    return ERROR_NOT_SUPPORTED;
  }
  // Held until the names are complete, so an open on another thread cannot use the array while it
  // is being replaced.
  std::lock_guard lock(gRawLock);
  // The old array goes before the new scan, which makes indexes from an earlier detection refer to
  // the new list.
  free(gRaw);
  gRaw = nullptr;
  gnRaw = 0;
  if (lib->Detect_Raw_Devices(&gRaw, &gnRaw) != LIBMTP_ERROR_NONE) {
    // Reset again because a failed scan may have written to either variable.
    gRaw = nullptr;
    gnRaw = 0;
    return 0;  // no device (or none that answers): an empty list
  }
  // Adds exactly one name per raw device, even an empty one, so that position i in names is
  // gRaw[i]. mtpLibOpen depends on that match.
  for (int i = 0; i < gnRaw; ++i) {
    // The owner's name needs the device open; one that another program holds shows its model.
    LIBMTP_mtpdevice_t* dev = lib->Open_Raw_Device_Uncached(&gRaw[i]);
    if (dev) {
      names.push_back(nameOf(lib, dev, gRaw[i]));
      // Closed as soon as the name is read; left open, the device would be busy when mtpLibOpen
      // asks for it.
      lib->Release_Device(dev);
    } else {
      names.push_back(nameOf(lib, nullptr, gRaw[i]));
    }
  }
  return 0;
}

DWORD mtpLibOpen(size_t index, std::unique_ptr<MtpDevice>& out, std::string& message) {
  const LibMtp* lib = boundLibrary();
  if (!lib) {
    message = "The portable-device library libmtp.so.9 is not installed";
    return ERROR_NOT_SUPPORTED;
  }
  // Keeps a detection on another thread from freeing gRaw between the index check and the open.
  std::lock_guard lock(gRawLock);
  // Before the first detection, or after one that found nothing, gnRaw is 0 and any index ends
  // here, with message untouched.
  if (index >= size_t(gnRaw)) return ERROR_DEV_NOT_EXIST;
  LIBMTP_mtpdevice_t* dev = lib->Open_Raw_Device_Uncached(&gRaw[index]);
  if (!dev) {
    message = "The device is in use by another program (the desktop's MTP service?), or locked";
    return ERROR_BUSY;
  }
  // From here the LibDevice owns dev, and destroying it closes the device.
  out = std::make_unique<LibDevice>(lib, dev);
  return 0;
}
