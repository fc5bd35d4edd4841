// Logging remote sites and shares: the "LOG FTP/MTP:" dialog that F6 of the log-disk prompt
// opens, and the two hooks the FTP layer calls back into the screen.
#pragma once

#include "platform/wintypes.h"
#include "ui/keycodes.h"

// Puts the site typed into the dialog on a free drive letter. `siteText` (1025 characters, in and
// out) holds the text to offer; after a failure the site without its password is left in it.
// Returns the letter, or 0 when nothing was mounted.
[[nodiscard]] int LogRemoteSiteDialog(WCHAR* siteText);
// Maps "\\server\share[\path]" (normalised in place) on the highest free letter: the letter, 0
// when cancelled or no letter is free, -1 after an error that was shown. A share the system has
// mounted already answers the letter of its mount.
[[nodiscard]] int MapNetworkShare(WCHAR* path);
// The box about a certificate that is not trusted: 0 Esc (refuse), 1 A (accept this time), 2 S
// (accept and save). Asked on another thread than the main one it refuses without drawing.
[[nodiscard]]
int AskTrustCertificate(const WCHAR* host, const WCHAR* subject, const WCHAR* issuer, const WCHAR* fingerprint,
                        const WCHAR* reason);
// A network message as an error line; the key that ended it.
[[nodiscard]] KEYCODE ShowNetMessage(const WCHAR* text);
