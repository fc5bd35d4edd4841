// Language definitions and colours for syntax colouring, read from definition files in the XML
// format of an outside editor: langs.xml (languages, extensions, comment delimiters, keyword
// lists), stylers.xml and a dark theme file (the colours of each language's styles). The program
// ships its own files in the folder "syntax" beside it; a user's files in the program folder or in
// the configuration folder's "Notepad++" folder come first.
//
// The files are scanned, not parsed (see syntaxdefs.cpp): a value is found by the first match of
// simple rules, so any text gives some result and nothing fails but colour. Definitions and style
// sets are read once, on first need, and live until the program ends (or vwResetSyntaxDefinitions).
//
// Style slots: every unit of styled text carries a slot 0-15. Slot 0 is the viewer's text colour
// and slot 8 the fold marker; slots 1-7 have fixed meanings for markup; for code, slots 1-15
// (but 8) are handed out one per distinct colour of the file's style set.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

constexpr int kKeywordClasses = 17;
constexpr int kStyleCategories = 13;
constexpr int kStyleSlots = 16;
constexpr BYTE kNoStyle = 255;

// Sorted (ascending by UTF-16 units), ASCII letters lowercased; duplicates stay.
struct KEYWORDLIST {
  std::vector<std::u16string> words;
  bool sorted = true;
};

struct STYLEDEF {
  DWORD rgbFore;
  DWORD rgbBack;
  int bold;
  int backPresent;
  int defined;
};

struct STYLESET {
  STYLEDEF styles[256];
  BYTE categoryStyle[kStyleCategories];
  BYTE keywordStyle[kKeywordClasses];
  int defaultStyle;
  DWORD rgbGlobalBack;
  int globalBackPresent;
  BYTE markupSlotStyle[7];
  KEYWORDLIST keywords[kKeywordClasses];
};

struct LANGDEF;
// A lexer writes a style code and a fold mark for each of the n units (viewer/lexers.h).
using LEXERFN = void (*)(const LANGDEF* lang, const STYLESET* set, const WCHAR* text, ULONGLONG n, BYTE* codes,
                         BYTE* marks);

struct LANGDEF {
  WCHAR name[40];
  WCHAR extensions[256];  // " ext1 ext2 ... ", lowercased
  WCHAR commentLine[16];
  WCHAR commentStart[16];
  WCHAR commentEnd[16];
  KEYWORDLIST keywords[kKeywordClasses];
  LEXERFN lexer;
  STYLESET* styleSets[2];  // light, dark
  int styleSetTried[2];
};

// The definition files as read, and the style slots of the style set in force.
struct SYNTAXDEFS {
  std::vector<LANGDEF> languages;
  int loaded = 0;
  LANGDEF markup[3] = {};  // xml, html, json
  STYLESET* styleSet = nullptr;
  int slotDefined[kStyleSlots] = {}, slotBold[kStyleSlots] = {};
  DWORD slotRgb[kStyleSlots] = {};
  // The program folder the definition files are looked for in (and its "syntax" folder); empty:
  // the folder of the running program.
  WCHAR programFolder[260] = {};
};
extern SYNTAXDEFS gSyntaxDefs;

// The language of the viewed file (gViewerSession.szPath) by its extension; reads langs.xml on first use.
LANGDEF* vwLanguageByExtension();
// The language of a file name by its extension.
LANGDEF* vwLanguageOfPath(const WCHAR* path);
void vwLoadLanguages();
// The languages of a langs.xml text (appended to gSyntaxDefs.languages).
void vwReadLanguages(const WCHAR* text, ULONGLONG length);
// Folder kinds: 0 the program folder, 1 the configuration folder's "Notepad++", 2 "syntax" beside
// the program. The first candidate (kinds[i], names[i]) that exists and is no folder: 1 and its path.
[[nodiscard]] int vwFindNotepadFile(WCHAR* out, const int* kinds, const WCHAR* const* names, int count);
// The text of a definition file (UTF-8, else the ANSI page), zero-terminated; null when missing,
// empty, over 16 MiB or unreadable. The caller frees it with free().
WCHAR* vwReadDefinitionFile(const WCHAR* path, ULONGLONG* length);
[[nodiscard]] STYLESET* vwLoadStyleSet(LANGDEF* lang, int kind);
// The style set of a styler file's text for one language name (the same as vwLoadStyleSet reads).
void vwReadStyleSet(STYLESET* set, const WCHAR* languageName, const WCHAR* text, ULONGLONG length);
int vwIsDarkBackground();
int vwIsDarkStyleFile(const WCHAR* text, ULONGLONG length);
[[nodiscard]] int vwLoadSyntaxTheme(int type);
int vwRgbToConsoleColor(DWORD rgb);
// The palette colour the console shows for a colour code.
DWORD vwConsoleRgb(int code);
void vwAddKeywords(KEYWORDLIST* list, const WCHAR* text, ULONGLONG start, ULONGLONG end);
// Sorts a list whose words were added since it was last sorted.
void vwSortKeywords(KEYWORDLIST* list);
int vwIsKeyword(const KEYWORDLIST* list, const WCHAR* text, ULONGLONG start, ULONGLONG end);
int vwInNameList(const WCHAR* list, const WCHAR* name);
BYTE vwStyleIdByName(const WCHAR (*names)[32], const STYLEDEF* styles, const char* barList);
// Frees every language and style set and forgets that langs.xml was read.
void vwResetSyntaxDefinitions();
