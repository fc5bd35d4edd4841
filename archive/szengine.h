// The archive engine: loading it, making its archive handlers, and its codec plug-ins.
//
// The engine is the library "7z64.dll" (platform/dynlib.h maps it to Debian's
// /usr/lib/p7zip/7z.so), loaded the first time an archive operation needs it and kept for the
// rest of the run. It is bound only when its module property "interface type" is 0 (the Windows
// slot order of its tables); a library of another type is refused like one that lacks an entry
// point. Codec plug-ins lie in the folder "Codecs" beside the loaded file; each must pass the
// same check.
//
// Main thread only (the command code that runs archive operations); the codec object's methods
// may be called from the engine's threads and only read what loading built.
#pragma once

#include <string>

#include "platform/dynlib.h"
#include "archive/szcom.h"

// Engine format ids.
constexpr BYTE SZ_FORMAT_ZIP = 0x01, SZ_FORMAT_BZIP2 = 0x02, SZ_FORMAT_RAR = 0x03, SZ_FORMAT_7Z = 0x07,
               SZ_FORMAT_XZ = 0x0C, SZ_FORMAT_SPLIT = 0xEA, SZ_FORMAT_TAR = 0xEE,
               SZ_FORMAT_GZIP = 0xEF;

// 0 loaded (now or before); 2 no library; 3 CreateObject, GetNumberOfFormats or
// GetHandlerProperty2 missing or GetNumberOfFormats failing; 4 another entry point missing or the
// library of another interface type. A failed load is tried again by the next call.
[[nodiscard]] int szLoadEngine();
// 1 when the engine and all its entry points are bound.
int szIsEngineLoaded();
// The loaded engine library, or null.
HMODULE szEngineModule();
// 0 made (an IInArchive, or an IOutArchive for output; with output and a level of 0 or more its
// "x" property set to the level), 1 the engine made none (handler null), -1 no engine or no out
// pointer.
[[nodiscard]] int szCreateHandler(void** handler, BYTE format, int forOutput, int level);
// The folder of the loaded engine file with its trailing separator; empty when none is loaded.
std::u16string szEngineFolder();
// Gives the engine the codec plug-ins (loaded once per life of the codec object) and adds one
// reference for the caller: 0, or E_FAIL without an engine.
[[nodiscard]] HRESULT szLoadCodecs();
// Drops a reference taken by szLoadCodecs: 0, or 1 when none is held.
[[nodiscard]] int szReleaseCodecs();

// The codec object's methods (called by the engine; tests call them directly).
[[nodiscard]] HRESULT szCodecsGetNumMethods(void* self, uint32_t* count);
[[nodiscard]] HRESULT szCodecsGetProperty(void* self, uint32_t index, PROPID id, SZPROPVARIANT* value);
[[nodiscard]] HRESULT szCodecsCreateDecoder(void* self, uint32_t index, const SZGUID* iid, void** coder);
[[nodiscard]] HRESULT szCodecsCreateEncoder(void* self, uint32_t index, const SZGUID* iid, void** coder);
// The codec object while a reference is held, else null.
void* szCodecsObject();
// The number of plug-ins loaded into the codec object.
size_t szCodecPluginCount();
