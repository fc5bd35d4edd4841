// Phones and cameras (MTP): the provider of the remote-drive layer for portable devices, over the
// device interface of fs/mtpdevice.h. An address is "mtp://[device name][/folder]"; the drive's
// top level lists the device's storages, below them its folders and files.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

struct REMOTEDRIVE;
struct RDRVOPS;

// Opens the device of an mtp:// address: sets the drive's operations, and fills the context,
// the label (256), the start folder (1024), the display address (600) and on failure the
// message (300). Returns 0 or a Windows error code.
[[nodiscard]] DWORD mtpConnect(const WCHAR* pszUrl, REMOTEDRIVE* pDrive, void** ppCtx, WCHAR* pszLabel, WCHAR* pszRoot,
                 WCHAR* pszUrlOut, WCHAR* pszMessage);

// The names a folder of the device lists under, from the names the device gives (in its order):
// characters 1 to 31, '/', ':' and '\' become '_', an empty name the object's id (`ids`, or its
// index without them), "." and ".." are left out, and a name equal to an earlier one (without
// regard to ASCII case) becomes "NAME (2).EXT", "NAME (2) (3).EXT" and so on until it is unique.
// `kept` receives, for each listed name, the index of its device name.
std::vector<std::u16string> mtpListedNames(const std::vector<std::u16string>& deviceNames,
                                           const std::vector<uint32_t>* ids, std::vector<size_t>* kept);

// Whether a device name has the form of a drive ("E:" or "E:\"): such devices are never chosen
// without their name.
bool mtpIsDriveLetterName(const std::u16string& name);

extern const RDRVOPS gMtpOps;
