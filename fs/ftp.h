// FTP and FTPS drives: the provider of the remote-drive layer for FTP sites.
#pragma once

#include "platform/wintypes.h"

struct REMOTEDRIVE;

// Opens the site of an ftp://, ftpes:// or ftps:// address and fills the drive (operations,
// context, label, start folder, display address). Returns 0 or an error with the server's last
// text (at most 299 characters) in `pszMessage`.
DWORD ftpConnectDrive(const WCHAR* pszUrl, const WCHAR* pszPassword, REMOTEDRIVE* pDrive, WCHAR* pszMessage);
