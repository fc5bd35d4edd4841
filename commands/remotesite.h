// Logging remote sites and shares: the "LOG FTP/MTP:" dialog that F6 of the log-disk prompt opens.
#pragma once

#include "platform/wintypes.h"

// Puts the site typed into the dialog on a free drive letter. `siteText` (1025 characters, in and
// out) holds the text to offer; after a failure the site without its password is left in it.
// Returns the letter, or 0 when nothing was mounted.
int LogRemoteSiteDialog(WCHAR* siteText);
