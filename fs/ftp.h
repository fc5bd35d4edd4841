// FTP and FTPS drives: the addresses of sites, the trusted-certificate file, the choice of a free
// drive letter, and the provider of the remote-drive layer for FTP sites.
//
// An address is "[scheme]//[user[:password]@]host[:port][/path]" with the scheme "ftp://" (TLS
// when the server offers it), "ftpes://" (TLS required) or "ftps://" (TLS from the first byte),
// or none ("ftp://"). User, password and path may hold %XX escapes. Its display form leaves the
// password out; only the display form is ever shown or kept.
#pragma once

#include <string>

#include "platform/wintypes.h"

struct REMOTEDRIVE;
struct RDRVOPS;

// Field sizes of a parsed address, terminators included.
constexpr size_t FTP_USER_CHARS = 128;
constexpr size_t FTP_HOST_CHARS = 256;
constexpr size_t FTP_PATH_CHARS = 1024;
// The display form of any address fits in this many characters (terminator included).
constexpr size_t FTP_DISPLAY_CHARS = 1500;

// 1 when `pszUrl` is an FTP address; the fields are then filled (user and password 128
// characters, host 256, path 1024; an empty path when the address has none), the port is the
// scheme's default when none or 0 is given, the mode 1 ftp://, 2 ftpes://, 3 ftps://. 0 when it
// is not, or when a field would not fit (never cut). Every output may be null.
[[nodiscard]]
int ftpParseUrl(const WCHAR* pszUrl, WCHAR* pszUser, WCHAR* pszPassword, WCHAR* pszHost, int* pnPort, int* pnMode,
                WCHAR* pszPath);
// 1 when the address is valid, names a user other than "anonymous" or "ftp" and has no password.
int ftpUrlNeedsPassword(const WCHAR* pszUrl);
// The display form (FTP_DISPLAY_CHARS); a text that is not an address is copied as it is, cut to fit.
void ftpDisplayUrl(const WCHAR* pszUrl, WCHAR* pszOut);

// The password of anonymous logins: QDR_FTP_ANONYMOUS_PASSWORD when set, else "guest@".
std::u16string ftpAnonymousPassword();

// Opens the site of an ftp://, ftpes:// or ftps:// address and fills the drive (operations,
// context, label, start folder, display address). A non-empty `pszPassword` replaces the
// address's password. Returns 0 or an error (53 for an address that is not valid) with the
// server's last text (at most 299 characters) in `pszMessage`.
[[nodiscard]]
DWORD ftpConnectDrive(const WCHAR* pszUrl, const WCHAR* pszPassword, REMOTEDRIVE* pDrive, WCHAR* pszMessage);

// The trusted-certificate file as a drive path ("" keeps nothing); at most 259 characters. The
// user's answer to an untrusted certificate comes from gFileUpHooks.certPrompt (fs/pathsvc.h).
extern WCHAR gszCertStore[260];
// Sets the trusted-certificate file, cut to its size.
void ftpSetCertStore(const WCHAR* pszStore);

struct FTPSESSION;
// The decision every FTP session asks about an untrusted certificate: a line of the
// trusted-certificate file for the host and fingerprint accepts it; else the prompt decides, and
// its "save" appends the line ("HOST FINGERPRINT" CR LF, the host as UTF-8) to the file.
[[nodiscard]] int ftpCheckCertStore(FTPSESSION* pSession, const WCHAR* pszSubject, const WCHAR* pszIssuer,
                      const WCHAR* pszFingerprint, const WCHAR* pszReason);
// Whether the trusted-certificate file holds `line` ("HOST FINGERPRINT"): lines are compared
// without regard to case after their trailing CR, LF and blanks go; a line over 511 characters
// is ignored whole. A file that cannot be read holds nothing.
bool ftpCertStoreHolds(const char* pszHostPath, const std::string& line);
// The same over a text already read (the file's bytes).
bool ftpCertTextHolds(std::string_view text, const std::string& line);

// The provider table of FTP drives.
extern const RDRVOPS gFtpOps;
