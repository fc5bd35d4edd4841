// Phones and cameras (MTP): the provider of the remote-drive layer for portable devices.
#pragma once

#include "platform/wintypes.h"

struct REMOTEDRIVE;

// Opens the device of an mtp:// address: sets the drive's operations, and fills the context,
// the label (256), the start folder (1024), the display address (600) and on failure the
// message (300). Returns 0 or a Windows error code.
DWORD mtpConnect(const WCHAR* pszUrl, REMOTEDRIVE* pDrive, void** ppCtx, WCHAR* pszLabel, WCHAR* pszRoot,
                 WCHAR* pszUrlOut, WCHAR* pszMessage);
