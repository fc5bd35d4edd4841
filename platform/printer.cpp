// The spooler calls over the CUPS client library, bound on the first call that needs it.
#include "platform/printer.h"

#include <cups/cups.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/dynlib.h"
#include "platform/handles.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

// The library's entry points. libcups is loaded when the first spooler call is made, not with
// the program: it brings some thirty libraries of its own (GnuTLS, Kerberos, D-Bus ...) whose
// loading and relocation every start would pay, while most sessions never print. Once loaded it
// stays for the rest of the run.
#define QDR_CUPS_ENTRIES(X)                                                                               \
  X(cupsAddOption) X(cupsCancelJob2) X(cupsCreateJob) X(cupsFinishDocument) X(cupsFreeDests) X(cupsFreeOptions) \
  X(cupsGetDests2) X(cupsGetNamedDest) X(cupsGetOption) X(cupsLastError) X(cupsStartDocument)                  \
  X(cupsWriteRequestData)

// Carries the spooler calls over CUPS entry points that cups() binds once at run time.
// OpenPrinterW checks a name and hands out a handle to a PrinterObject. StartDocPrinterW then
// opens a document on that object, WritePrinter gathers its bytes in memory, and EndDocPrinter
// creates the job and sends it all. The page calls only check that a document is open. Errors go
// through SetLastError, and gLastJob keeps the number of the last job that was sent.
struct CupsApi {
  QDR_CUPS_ENTRIES(QDR_ENTRY_MEMBER)
};

// Null when the library or one of its entry points is missing: then no print service answers.
const CupsApi* cups() {
  // The static runs the binding once and keeps the outcome, a null one too, so a library installed
  // later is noticed only in the next run.
  static const CupsApi* const api = BindLibrary<CupsApi>(
      u"libcups.so.2", [](HMODULE module, CupsApi& api) { return true QDR_CUPS_ENTRIES(QDR_ENTRY_BIND); });
  return api;
}

// A null string gives an empty result, the same as an empty one.
std::string utf8Of(LPCWSTR s) {
  if (!s) return {};
  // One UTF-16 unit takes at most 3 bytes, and a surrogate pair takes 4 for its two units, so 2
  // units get 7 bytes here. The extra byte keeps the size above 0, because a size of 0 asks for
  // the length and writes nothing.
  std::string out(wcslen(s) * 3 + 1, '\0');
  int n = WideCharToMultiByte(CP_UTF8, 0, s, int(wcslen(s)), out.data(), int(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
}

std::u16string wideOf(const char* s) {
  if (!s) return {};
  // UTF-8 never becomes more UTF-16 units than it has bytes, so the byte count is room enough.
  std::u16string out(strlen(s) + 1, u'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, s, int(strlen(s)), out.data(), int(out.size()));
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
}

// What a printer handle stands for: the destination's name and the one document being collected.
// No connection or CUPS object is held between calls.
class PrinterObject : public HandleObject {
 public:
  explicit PrinterObject(std::string n) : HandleObject(HandleKind::Printer), name(std::move(n)) {}
  std::string name;
  bool inDoc = false;
  std::string title;
  // Points at a constant of the CUPS header, so nothing has to free it.
  const char* format = CUPS_FORMAT_RAW;
  bool text = false;
  std::string data;
};

// Null for a handle that is not an open printer. The shared pointer keeps the object alive for the
// whole call, even when the handle is closed meanwhile.
std::shared_ptr<PrinterObject> printerOf(HANDLE h) { return handleLookupAs<PrinterObject>(h, HandleKind::Printer); }

DWORD gLastJob = 0;

// Lets a failure be a single return; callers that return a DWORD add ", 0" behind it.
BOOL failPrint(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The option is a decimal number whose bits describe the queue. A destination without it counts as
// local.
bool isRemote(const CupsApi& api, const cups_dest_t& d) {
  const char* type = api.cupsGetOption("printer-type", d.num_options, d.options);
  return type && (strtoul(type, nullptr, 10) & CUPS_PRINTER_REMOTE);
}

}  // namespace

BOOL EnumPrintersW(DWORD flags, LPWSTR, DWORD level, BYTE* buffer, DWORD cbBuffer, DWORD* needed,
                   DWORD* returned) {
  if (level != 5) return failPrint(ERROR_INVALID_LEVEL);
  const CupsApi* api = cups();
  cups_dest_t* dests = nullptr;
  // Without the library the count stays 0, so the loops never touch the null api and the call
  // succeeds with an empty list.
  int n = api ? api->cupsGetDests2(CUPS_HTTP_DEFAULT, &dests) : 0;
  struct Item {
    std::u16string name, port;
    DWORD attributes;
  };
  std::vector<Item> items;
  // Connections first, then local printers.
  for (int pass = 0; pass < 2; ++pass) {
    bool wantRemote = pass == 0;
    if (!(flags & (wantRemote ? PRINTER_ENUM_CONNECTIONS : PRINTER_ENUM_LOCAL))) continue;
    for (int i = 0; i < n; ++i) {
      // An instance is a second set of saved options for the same queue and would repeat its name.
      // The comparison puts each remaining destination in exactly one pass, so asking for both
      // kinds lists none twice.
      if (dests[i].instance || isRemote(*api, dests[i]) != wantRemote) continue;
      const char* uri = api->cupsGetOption("device-uri", dests[i].num_options, dests[i].options);
      DWORD attributes = wantRemote ? PRINTER_ATTRIBUTE_NETWORK : PRINTER_ATTRIBUTE_LOCAL;
      if (dests[i].is_default) attributes |= PRINTER_ATTRIBUTE_DEFAULT;
      items.push_back({wideOf(dests[i].name), wideOf(uri ? uri : ""), attributes});
    }
  }
  // The items hold their own copies of the strings, so the list can go before the buffer is
  // filled.
  if (api) api->cupsFreeDests(n, dests);
  size_t size = items.size() * sizeof(PRINTER_INFO_5W);
  // The 2 counts both terminators: name "Laser" and port "usb" need (5 + 3 + 2) * 2 = 20 bytes
  // besides the record.
  for (const Item& item : items) size += (item.name.size() + item.port.size() + 2) * sizeof(WCHAR);
  *needed = DWORD(size);
  *returned = 0;
  // An empty list passes even with a null buffer, as nothing is written.
  if (size > cbBuffer || (!buffer && size)) return failPrint(ERROR_INSUFFICIENT_BUFFER);
  auto* records = reinterpret_cast<PRINTER_INFO_5W*>(buffer);
  // The strings follow the last record and the records point into them, so the caller must keep
  // the buffer as long as it uses the names.
  auto* strings = reinterpret_cast<WCHAR*>(buffer + items.size() * sizeof(PRINTER_INFO_5W));
  for (size_t i = 0; i < items.size(); ++i) {
    records[i] = PRINTER_INFO_5W{};
    records[i].Attributes = items[i].attributes;
    records[i].pPrinterName = strings;
    memcpy(strings, items[i].name.c_str(), (items[i].name.size() + 1) * sizeof(WCHAR));
    strings += items[i].name.size() + 1;
    records[i].pPortName = strings;
    memcpy(strings, items[i].port.c_str(), (items[i].port.size() + 1) * sizeof(WCHAR));
    strings += items[i].port.size() + 1;
  }
  *returned = DWORD(items.size());
  return TRUE;
}

BOOL GetDefaultPrinterW(LPWSTR buffer, DWORD* cchBuffer) {
  const CupsApi* api = cups();
  if (!api) return failPrint(RPC_S_SERVER_UNAVAILABLE);
  // A null name asks the library for the default destination.
  cups_dest_t* d = api->cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!d) {
    // The library says only "no default destination": asking for the list tells whether any
    // print service answered.
    cups_dest_t* all = nullptr;
    int n = api->cupsGetDests2(CUPS_HTTP_DEFAULT, &all);
    // An empty list alone would also fit a running service without printers, so the last error has
    // to decide.
    bool down = n == 0 && api->cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    api->cupsFreeDests(n, all);
    return failPrint(down ? RPC_S_SERVER_UNAVAILABLE : ERROR_INVALID_PRINTER_NAME);
  }
  std::u16string name = wideOf(d->name);
  api->cupsFreeDests(1, d);
  // The count includes the terminator on success and on failure alike: "Laser" needs 6.
  if (!buffer || *cchBuffer < name.size() + 1) {
    *cchBuffer = DWORD(name.size() + 1);
    return failPrint(ERROR_INSUFFICIENT_BUFFER);
  }
  memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  *cchBuffer = DWORD(name.size() + 1);
  return TRUE;
}

BOOL OpenPrinterW(LPCWSTR name, HANDLE* printer, void*) {
  *printer = nullptr;
  std::string n = utf8Of(name);
  const CupsApi* api = cups();
  cups_dest_t* d = n.empty() || !api ? nullptr : api->cupsGetNamedDest(CUPS_HTTP_DEFAULT, n.c_str(), nullptr);
  if (!d) return failPrint(ERROR_INVALID_PRINTER_NAME);
  // The destination only proves that the name exists. The job is later created by name, so a queue
  // removed in between shows up as a failure in EndDocPrinter.
  api->cupsFreeDests(1, d);
  *printer = handleInsert(std::make_shared<PrinterObject>(n));
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
  // The kind is checked first, so that a handle of another kind is not closed through this call.
  if (!printerOf(printer)) return FALSE;
  return CloseHandle(printer);
}

DWORD StartDocPrinterW(HANDLE printer, DWORD level, BYTE* docInfo) {
  auto p = printerOf(printer);
  if (!p) return 0;
  if (level != 1 || !docInfo) return failPrint(ERROR_INVALID_LEVEL), 0;
  // A handle collects one document at a time; a second start must wait for EndDocPrinter.
  if (p->inDoc) return failPrint(ERROR_INVALID_PARAMETER), 0;
  auto* info = reinterpret_cast<DOC_INFO_1W*>(docInfo);
  if (info->pOutputFile) return failPrint(ERROR_NOT_SUPPORTED), 0;
  // Letter case does not matter, and a null or any other data type is sent raw.
  p->text = info->pDatatype && _wcsicmp(info->pDatatype, u"TEXT") == 0;
  p->format = p->text ? CUPS_FORMAT_TEXT : CUPS_FORMAT_RAW;
  p->title = info->pDocName ? utf8Of(info->pDocName) : "Document";
  p->data.clear();
  p->inDoc = true;
  return 1;
}

BOOL StartPagePrinter(HANDLE printer) {
  auto p = printerOf(printer);
  // An open printer without a document sets the error here; an unknown handle just returns FALSE.
  return p && p->inDoc ? TRUE : (p ? failPrint(ERROR_INVALID_PARAMETER) : FALSE);
}

// The check is the same, and starts and ends of pages are not matched against each other.
BOOL EndPagePrinter(HANDLE printer) { return StartPagePrinter(printer); }

BOOL WritePrinter(HANDLE printer, LPCVOID data, DWORD cb, DWORD* written) {
  // Cleared first, so that each failure below reports 0 bytes.
  if (written) *written = 0;
  auto p = printerOf(printer);
  if (!p) return FALSE;
  if (!p->inDoc) return failPrint(ERROR_INVALID_PARAMETER);
  // Appended by count, so zero bytes inside raw printer data are kept.
  p->data.append(static_cast<const char*>(data), cb);
  if (written) *written = cb;
  return TRUE;
}

BOOL EndDocPrinter(HANDLE printer) {
  auto p = printerOf(printer);
  if (!p) return FALSE;
  if (!p->inDoc) return failPrint(ERROR_INVALID_PARAMETER);
  // Cleared before sending, so that a failed send also ends the document and the handle can start
  // another.
  p->inDoc = false;
  const CupsApi& api = *cups();  // a printer handle is opened only through the library
  cups_option_t* options = nullptr;
  int nOptions = 0;
  if (p->text) {
    nOptions = api.cupsAddOption("cpi", "10", nOptions, &options);
    nOptions = api.cupsAddOption("lpi", "6", nOptions, &options);
  }
  int job = api.cupsCreateJob(CUPS_HTTP_DEFAULT, p->name.c_str(), p->title.c_str(), nOptions, options);
  // The document is started only when a job exists; the final 1 marks it as the job's last
  // document.
  bool ok = job > 0 &&
            api.cupsStartDocument(CUPS_HTTP_DEFAULT, p->name.c_str(), job, p->title.c_str(), p->format, 1) ==
                HTTP_STATUS_CONTINUE;
  if (ok && !p->data.empty())
    ok = api.cupsWriteRequestData(CUPS_HTTP_DEFAULT, p->data.data(), p->data.size()) == HTTP_STATUS_CONTINUE;
  // The finish call stands before "&& ok" on purpose: it must run for each created job, even after
  // a failed start or write, and the other order would skip it.
  if (job > 0) ok = api.cupsFinishDocument(CUPS_HTTP_DEFAULT, p->name.c_str()) == IPP_STATUS_OK && ok;
  api.cupsFreeOptions(nOptions, options);
  p->data.clear();
  if (!ok) {
    // A job that was created but not fully sent is cancelled, so that it does not stay in the
    // queue.
    if (job > 0) api.cupsCancelJob2(CUPS_HTTP_DEFAULT, p->name.c_str(), job, 0);
    return failPrint(ERROR_WRITE_FAULT);
  }
  gLastJob = DWORD(job);
  return TRUE;
}

DWORD printLastJobId() { return gLastJob; }
