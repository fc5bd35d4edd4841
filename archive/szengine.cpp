// Loading the archive engine, its handlers and its codec plug-ins.
#include "archive/szengine.h"

#include <cstring>
#include <new>
#include <vector>

#include "fs/qio.h"
#include "platform/dynlib.h"
#include "platform/process.h"
#include "platform/wstr.h"

namespace {

using CreateObjectFn = HRESULT (*)(const SZGUID*, const SZGUID*, void**);
using SetCodecsFn = HRESULT (*)(void*);
using GetCountFn = HRESULT (*)(uint32_t*);
using GetPropertyFn = HRESULT (*)(uint32_t, PROPID, SZPROPVARIANT*);
using GetModulePropFn = HRESULT (*)(PROPID, SZPROPVARIANT*);
using CreateCoderFn = HRESULT (*)(uint32_t, const SZGUID*, void**);
using AllocStringLenFn = char32_t* (*)(const char32_t*, uint32_t);
using FreeStringFn = void (*)(char32_t*);

constexpr PROPID kModulePropInterfaceType = 0;

// Filled in one assignment, after szLoadEngine has checked a local copy, so a failed load leaves
// it all null and the next call starts afresh.
struct Engine {
  HMODULE module = nullptr;
  CreateObjectFn createObject = nullptr;
  SetCodecsFn setCodecs = nullptr;
  GetCountFn getNumberOfFormats = nullptr;
  GetCountFn getNumberOfMethods = nullptr;
  GetPropertyFn getHandlerProperty2 = nullptr;
  GetPropertyFn getMethodProperty = nullptr;
  AllocStringLenFn allocString = nullptr;
  FreeStringFn freeString = nullptr;
};
Engine ghSzEngine;

// Holds one reference to its library; the function pointers stay valid until codecsRelease frees
// the module and clears the list.
struct Plugin {
  HMODULE module;
  uint32_t methods;
  GetPropertyFn getMethodProperty;
  CreateCoderFn createDecoder;
  CreateCoderFn createEncoder;
};

// The codec object handed to the engine.
struct SZ_CODECS_INFO : SZOBJECT {
  std::vector<Plugin> plugins;
};
// The single codec object has static storage, so its methods ignore the self argument, and the
// last release empties it instead of deleting it.
SZ_CODECS_INFO gSzCodecs;

template <class F>
F entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

// A library whose tables keep the Windows slot order: its "interface type" is 0.
bool windowsSlotOrder(HMODULE module) {
  auto getModuleProp = entry<GetModulePropFn>(module, "GetModuleProp");
  if (!getModuleProp) return false;
  SZPROPVARIANT value{};
  if (getModuleProp(kModulePropInterfaceType, &value) != SZ_S_OK) return false;
  // No string can come back for this property; anything but a 32-bit 0 refuses.
  return value.vt == VT_UI4 && value.ulVal == 0;
}

// The plug-in whose method list holds `index`, and the index within it.
const Plugin* pluginOf(uint32_t& index) {
  // Methods are numbered through the plug-ins in load order. With plug-ins of 3 and 2 methods,
  // index 4 passes the first (4 - 3 = 1) and becomes method 1 of the second; index 5 runs off the
  // end and gives null.
  for (const Plugin& p : gSzCodecs.plugins) {
    if (index < p.methods) return &p;
    index -= p.methods;
  }
  return nullptr;
}

// Refuses every interface id, IUnknown included; the engine gets the object directly through
// setCodecs.
HRESULT codecsQueryInterface(void*, const SZGUID*, void** out) {
  if (out) *out = nullptr;
  return SZ_E_NOINTERFACE;
}
uint32_t codecsAddRef(void*) { return uint32_t(++gSzCodecs.refs); }
bool gCodecsClosing;  // the last release is under way: the engine's own release of it counts no more

uint32_t codecsRelease(void*) {
  const int32_t left = --gSzCodecs.refs;
  if (left > 0) return uint32_t(left);
  gSzCodecs.refs = 0;
  if (gCodecsClosing) return 0;
  gCodecsClosing = true;
  // Detach the engine while the plug-ins are still loaded. If it drops its own reference inside
  // this call, codecsRelease is entered again, and the flag makes that inner call return before
  // the list is freed twice.
  if (ghSzEngine.setCodecs) ghSzEngine.setCodecs(nullptr);
  gCodecsClosing = false;
  gSzCodecs.refs = 0;
  for (const Plugin& p : gSzCodecs.plugins) FreeLibrary(p.module);
  // An empty list and a zero count let the next szLoadCodecs build the object anew without
  // doubling the plug-ins.
  gSzCodecs.plugins.clear();
  gSzCodecs.table = nullptr;
  return 0;
}

// Loads every library of the "Codecs" folder beside the engine that offers a codec list.
void loadPlugins() {
  const std::u16string folder = szEngineFolder() + u"Codecs\\";
  WIN32_FIND_DATAW fd;
  std::vector<std::u16string> names;
  HANDLE find = qioFindFirstFileW((folder + u"*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return;
  // The names are gathered first, so the search is closed before any library is loaded.
  do names.push_back(fd.cFileName);
  while (qioFindNextFileW(find, &fd));
  (void)qioFindClose(find);
  for (const std::u16string& name : names) {
    if (name == u"." || name == u"..") continue;
    HMODULE module = LoadLibraryW((folder + name).c_str());
    if (!module) continue;
    Plugin p{module, 0, entry<GetPropertyFn>(module, "GetMethodProperty"),
             entry<CreateCoderFn>(module, "CreateDecoder"), entry<CreateCoderFn>(module, "CreateEncoder")};
    auto getNumberOfMethods = entry<GetCountFn>(module, "GetNumberOfMethods");
    // The order of the tests matters: the count function is called only once its pointer is known
    // to be there, and it fills p.methods, on which the index arithmetic of pluginOf rests.
    if (windowsSlotOrder(module) && getNumberOfMethods && p.getMethodProperty && p.createDecoder &&
        p.createEncoder && getNumberOfMethods(&p.methods) == SZ_S_OK)
      gSzCodecs.plugins.push_back(p);
    else
      FreeLibrary(module);
  }
}

// The engine calls by position: slots 0 to 2 are the IUnknown methods, 3 to 6 those of the codec
// list. Moving an entry would make the engine call the wrong function.
SZSLOT kCodecsTable[] = {szSlot(codecsQueryInterface), szSlot(codecsAddRef), szSlot(codecsRelease),
                         szSlot(szCodecsGetNumMethods), szSlot(szCodecsGetProperty), szSlot(szCodecsCreateDecoder),
                         szSlot(szCodecsCreateEncoder)};

}  // namespace

SZBSTR szAllocString(std::u16string_view text) {
  if (!ghSzEngine.allocString) return nullptr;
  // The engine's strings hold UTF-16 units, one in each of its 4-byte characters: its own
  // conversions make and read surrogate pairs, and its 7z names and password keys take each
  // character as 16 bits.
  const std::u32string wide(text.begin(), text.end());
  // The length counts 4-byte characters. U+1F600 arrives as the units D83D and DE00 and is passed
  // as two characters; szToEngine would join them into one, which suits the RAR library but not
  // this engine.
  return ghSzEngine.allocString(wide.c_str(), uint32_t(wide.size()));
}

void szFreeString(SZBSTR text) {
  if (text && ghSzEngine.freeString) ghSzEngine.freeString(text);
}

HMODULE szEngineModule() { return ghSzEngine.module; }

int szIsEngineLoaded() {
  const Engine& e = ghSzEngine;
  return e.module && e.createObject && e.setCodecs && e.getNumberOfFormats && e.getNumberOfMethods &&
                 e.getHandlerProperty2 && e.getMethodProperty
             ? 1
             : 0;
}

int szLoadEngine() {
  if (szIsEngineLoaded()) return 0;
  HMODULE module = nullptr;
  // The first name that loads decides: if that library fails the checks below, the later names are
  // not tried.
  for (const WCHAR* name : {u"7z64.dll", u"7z.dll", u"C:\\Program Files\\7-Zip\\7z.dll",
                            u"C:\\Program Files (x86)\\7-Zip\\7z.dll"})
    if ((module = LoadLibraryW(name))) break;
  if (!module) return 2;
  Engine e;
  e.module = module;
  e.createObject = entry<CreateObjectFn>(module, "CreateObject");
  e.setCodecs = entry<SetCodecsFn>(module, "SetCodecs");
  e.getNumberOfFormats = entry<GetCountFn>(module, "GetNumberOfFormats");
  e.getNumberOfMethods = entry<GetCountFn>(module, "GetNumberOfMethods");
  e.getHandlerProperty2 = entry<GetPropertyFn>(module, "GetHandlerProperty2");
  e.getMethodProperty = entry<GetPropertyFn>(module, "GetMethodProperty");
  e.allocString = entry<AllocStringLenFn>(module, "SysAllocStringLen");
  e.freeString = entry<FreeStringFn>(module, "SysFreeString");
  uint32_t formats = 0;
  if (!e.createObject || !e.getNumberOfFormats || !e.getHandlerProperty2 ||
      e.getNumberOfFormats(&formats) != SZ_S_OK) {
    FreeLibrary(module);
    return 3;
  }
  // Strings cross the boundary through the engine's allocator; its tables must be in the slot
  // order the program calls.
  if (!e.setCodecs || !e.getNumberOfMethods || !e.getMethodProperty || !e.allocString || !e.freeString ||
      !windowsSlotOrder(module)) {
    FreeLibrary(module);
    return 4;
  }
  ghSzEngine = e;
  return 0;
}

int szCreateHandler(void** handler, BYTE format, int forOutput, int level) {
  if (!handler || !szIsEngineLoaded()) return -1;
  *handler = nullptr;
  const SZGUID clsid = szHandlerClassId(format);
  // The class id picks the format and the interface id the direction, so one format id serves both
  // reading and writing.
  if (ghSzEngine.createObject(&clsid, forOutput ? &IID_SZ_IOutArchive : &IID_SZ_IInArchive, handler) != SZ_S_OK ||
      !*handler) {
    *handler = nullptr;
    return 1;
  }
  if (forOutput && level >= 0) {
    void* setter = nullptr;
    // The level is optional: a handler without ISetProperties, or one that rejects the value, is
    // still returned with 0.
    if (szQueryInterface(*handler, IID_SZ_ISetProperties, &setter) == SZ_S_OK && setter) {
      const char32_t* names[] = {U"x"};
      SZPROPVARIANT value{};
      value.vt = VT_UI4;
      value.ulVal = uint32_t(level);
      (void)szSetProperties(setter, names, &value, 1);
      // Gives back only the reference from szQueryInterface; the handler's own reference passes to
      // the caller.
      szRelease(setter);
    }
  }
  return 0;
}

HRESULT szLoadCodecs() {
  if (!szIsEngineLoaded()) return SZ_E_FAIL;
  if (gSzCodecs.refs == 0) {
    gSzCodecs.table = kCodecsTable;
    // With a count of 0, an AddRef and Release pair made by the engine during setCodecs would
    // count as the last release and unload the plug-ins.
    gSzCodecs.refs = 1;  // the caller's, taken before the engine sees the object
    // Must come before setCodecs, so that the engine finds the full method list whenever it asks.
    loadPlugins();
    ghSzEngine.setCodecs(&gSzCodecs);
    return 0;
  }
  ++gSzCodecs.refs;
  return 0;
}

int szReleaseCodecs() {
  // Stops an unmatched release from taking the count below zero.
  if (gSzCodecs.refs <= 0) return 1;
  codecsRelease(&gSzCodecs);
  return 0;
}

HRESULT szCodecsGetNumMethods(void*, uint32_t* count) {
  uint32_t sum = 0;
  for (const Plugin& p : gSzCodecs.plugins) sum += p.methods;
  if (count) *count = sum;
  return SZ_S_OK;
}
HRESULT szCodecsGetProperty(void*, uint32_t index, PROPID id, SZPROPVARIANT* value) {
  // pluginOf rewrites index to the plug-in's own numbering, so it has to run before the call is
  // forwarded; the two create methods rely on the same step.
  const Plugin* p = pluginOf(index);
  return p ? p->getMethodProperty(index, id, value) : SZ_E_FAIL;
}
HRESULT szCodecsCreateDecoder(void*, uint32_t index, const SZGUID* iid, void** coder) {
  const Plugin* p = pluginOf(index);
  return p ? p->createDecoder(index, iid, coder) : SZ_E_FAIL;
}
HRESULT szCodecsCreateEncoder(void*, uint32_t index, const SZGUID* iid, void** coder) {
  const Plugin* p = pluginOf(index);
  return p ? p->createEncoder(index, iid, coder) : SZ_E_FAIL;
}

void* szCodecsObject() { return gSzCodecs.refs > 0 ? &gSzCodecs : nullptr; }
size_t szCodecPluginCount() { return gSzCodecs.plugins.size(); }

std::u16string szEngineFolder() {
  if (!ghSzEngine.module) return {};
  WCHAR engine[768];
  const DWORD n = GetModuleFileNameW(ghSzEngine.module, engine, 768);
  // A result of 768 means the name filled the buffer and may be cut short, so it is treated as no
  // path.
  const std::u16string path = n && n < 768 ? std::u16string(engine, n) : std::u16string();
  const size_t cut = path.find_last_of(u"\\/");
  // The separator is kept so that loadPlugins can append "Codecs\" directly.
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}
