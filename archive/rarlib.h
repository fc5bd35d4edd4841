// The RAR extraction library, bound at run time when it is there ("unrar64.dll", which
// platform/dynlib.h maps to libunrar.so.5 of Debian's non-free section; QDR_UNRAR_LIBRARY names
// another file for tests): the RAR row of the reader table and the extraction of one entry.
//
// A library once bound stays loaded for the run. One archive is open for listing at a time
// (between arcRarOpen and arcRarClose); arcRarExtract opens and closes its own. Paths go to the
// library in host form. The library calls its callback on the calling thread: main thread only.
#pragma once

#include "platform/dynlib.h"
#include "archive/arcitem.h"
#include "archive/rarabi.h"

// 0 bound (also when it was before); 2 no library, 3 an entry point is missing, 4 the library's
// version is below 4.
[[nodiscard]] int arcLoadUnrar();
// The bound library, or null.
HMODULE arcUnrarModule();

// The reader row: 0 open for listing (the archive's flags copied into info->flags; 0x80 asks for
// a password), 1 not open (also without the library; 0x80 set when a password is missing or
// wrong). next: 0 delivered, 1 bad data (headers that need a password), 10 the end, any other
// library result ends the listing. close: 1.
[[nodiscard]] int arcRarOpen(const WCHAR* path, ARCOPENINFO* info);
[[nodiscard]] int arcRarNext(ARCITEM* item, ARCSCRATCH* scratch, DWORD index);
[[nodiscard]] int arcRarClose(ARCOPENINFO* info);

// The library's callback: a missing volume is reported ("Cannot find volume %s") and stops (-1);
// the password is handed over from gszArchivePassword; everything else goes on (0).
[[nodiscard]] int arcRarCallback(unsigned message, RARLPARAM userData, RARLPARAM p1, RARLPARAM p2);

// Extracts the entry of gOpenArchive.szPath whose name is `name` exactly into `target`: with its
// stored folders (keepPaths) or straight into it. 0 or the library's result: 1 the archive does
// not open (or no library), 10 no such entry, ERAR_ECREATE a name that would leave the target
// folder or a target that has no host form.
[[nodiscard]] int arcRarExtract(const WCHAR* target, int keepPaths, const WCHAR* name);
