// Printers: the print system's destinations (CUPS) behind the Windows spooler calls.
//
// EnumPrintersW lists the destinations (level 5: name, and the device URI as the port; a remote
// destination counts as a connection, the others as local printers); no print server answers
// an empty list. A document is collected in memory between StartDocPrinterW and EndDocPrinter
// and sent as one job there: data type "RAW" as a raw job, "TEXT" as a text/plain UTF-8 job that
// the print system lays out (10 characters an inch, 6 lines an inch; a form feed starts a page).
// Pages add nothing to the bytes. The library finds its server the usual way (CUPS_SERVER, the
// client configuration, the local socket). The library is loaded by name on the first of these
// calls; where it is not installed, no print server answers.
#pragma once

#include "platform/wintypes.h"

// GetDefaultPrinterW when no print service answers (the spooler's RPC server is unavailable).
constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;

constexpr DWORD PRINTER_ENUM_LOCAL = 0x2;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x4;
constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x4;
constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x10;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x40;

struct PRINTER_INFO_5W {
  LPWSTR pPrinterName;
  LPWSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
};

struct DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;  // must be null
  LPWSTR pDatatype;    // u"RAW" (or null) or u"TEXT"
};

// Level 5 only (else 124). The records and their strings go into buffer; too small a buffer
// fails with 122 and `needed` set.
[[nodiscard]] BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, BYTE* buffer, DWORD cbBuffer, DWORD* needed,
                   DWORD* returned);
// The default destination's name; 122 with the size needed when the buffer is too small, 1801
// when there is none, 1722 when no print service answers.
[[nodiscard]] BOOL GetDefaultPrinterW(LPWSTR buffer, DWORD* cchBuffer);
// A destination by name (1801 when there is none).
[[nodiscard]] BOOL OpenPrinterW(LPCWSTR name, HANDLE* printer, void* defaults);
[[nodiscard]] BOOL ClosePrinter(HANDLE printer);
// The job number (given when the job is sent, so 1 here), 0 on failure.
[[nodiscard]] DWORD StartDocPrinterW(HANDLE printer, DWORD level, BYTE* docInfo);
[[nodiscard]] BOOL StartPagePrinter(HANDLE printer);
[[nodiscard]] BOOL WritePrinter(HANDLE printer, LPCVOID data, DWORD cb, DWORD* written);
[[nodiscard]] BOOL EndPagePrinter(HANDLE printer);
// Sends the document; 29 when the print system refused it.
[[nodiscard]] BOOL EndDocPrinter(HANDLE printer);
// The number of the last job sent by this process, 0 before any.
[[nodiscard]] DWORD printLastJobId();
