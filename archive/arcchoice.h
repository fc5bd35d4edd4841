// The choices of the ARCHIVE dialog that do not depend on the screen: the engine's built-in
// formats and compression levels, the text by which an archive made with the engine is kept in the
// archiver-command history (a pseudo-command, from which later dialogs restore their options),
// the archiver that made an archive of a kind by its command line, the walk along the archivers
// that can add files, and the self-extractor module in front of an "exe" archive.
#pragma once

#include <string>

#include "archive/archiver.h"
#include "platform/wintypes.h"

// Built-in formats 1 to 7 (0: an external archiver): their extension and the engine's type word.
constexpr int ARC_FORMAT_ZIP = 1, ARC_FORMAT_7Z = 2, ARC_FORMAT_SFX = 3, ARC_FORMAT_TAR = 4, ARC_FORMAT_TGZ = 5,
              ARC_FORMAT_TXZ = 6, ARC_FORMAT_TBZ = 7, ARC_FORMAT_LAST = 7;
const WCHAR* arcFormatExtension(int format);
const WCHAR* arcFormatTypeWord(int format);
// Compression levels 0 to 5: the word as the dialog draws it (7 characters) and the engine level.
constexpr int ARC_LEVELS = 6;
const char* arcLevelWord(int level);
int arcEngineLevel(int level);

// The dialog's level and flags for the run (its format and archiver: commands/archiveops.h).
extern int gArcLevel;
extern BYTE gfArcEncrypt, gfArcZipCrypto, gfArcTimeNewest;
// The dialog sets them together through this.
void arcSetEngineOptions(int level, BYTE encrypt, BYTE zipCrypto, BYTE timeNewest);

// The format of an archive name by its ending (the name part after the last '\'): 1 to 7, or 0.
// `dot` receives the '.' before the extension (null when none matched).
int arcEngineFormatOfName(const WCHAR* name, const WCHAR** dot);
// The pseudo-command of a format, level index and flags, e.g. "7-Zip built in: .7z, level ultra,
// aes, time newest".
std::u16string arcEngineCommandText(int format, int level, int encrypt, int zipCrypto, int timeNewest);
// The format a pseudo-command names (its level, when it names one, and its flags into the out
// values), or 0 when the text is none.
[[nodiscard]]
int arcParseEngineCommand(const WCHAR* text, int* level, BYTE* encrypt, BYTE* zipCrypto, BYTE* timeNewest);
// Takes level and flags from the newest pseudo-command of the archiver-command history that names
// `format`: 1 when one did.
[[nodiscard]] int arcRestoreEngineOptions(int format);

// The length of a command's program word: up to and including its closing double quote when it
// starts with one, else up to the first blank, else the whole command.
size_t arcProgramWordLength(const WCHAR* command);
// The definition (with an add command, of the type `extension`) whose add command begins the
// command line; null for a pseudo-command or when none does.
[[nodiscard]] ARCHIVERDEF* arcFindArchiverForCommand(const WCHAR* command, const WCHAR* extension);
// The next (previous) definition with an add command along the list, round from the end to the
// head; the definition itself when there is no other.
ARCHIVERDEF* NextArchiverWithAdd(ARCHIVERDEF* def);
ARCHIVERDEF* PrevArchiverWithAdd(ARCHIVERDEF* def);
// Whether the name flags of a definition (the text of its name from the first '[' on) hold a
// word: "UNICODE" also holds "U".
bool arcNameFlag(const ARCHIVERDEF* def, const char16_t* word);
// The position of a definition among those with an add command (1 for the head), 0 for none.
BYTE arcArchiverPosition(const ARCHIVERDEF* def);

// The self-extractor module ("7zCon.sfx", then "7z.sfx") in the program folder, the data folder,
// the engine's folder, then along PATH: its full path, or null. Searched once per run; the
// answer (also "none") is kept in the two globals below.
[[nodiscard]] const WCHAR* arcFindSfxModule();
extern std::u16string gszArcSfxModule;
extern BYTE gfArcSfxSearched;
