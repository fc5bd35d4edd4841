// Temporary bodies of viewer services built later; each goes when its real one lands.
#include "viewer/syntaxtheme.h"

int vwThemeBackground(DWORD*) { return 0; }
