// The records of hooks through which the console layer reaches the layers above it.
#include "ui/hooks.h"

COMMANDHOOKS gCommandHooks = {};

void QaapTellState(char stateLetter) {
  if (QaapActive() && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(1, '-', stateLetter, '-', 0, u"");
}

VIEWERHOOKS gViewerHooks = {};
HELPHOOKS gHelpHooks = {};
VOLUMERINGHOOKS gVolumeRingHooks = {};
COREHOOKS gCoreHooks = {};
REMOTEDRIVEHOOKS gRemoteDriveHooks = {};
VIEWHOOKS gViewHooks = {};
ARCHIVEHOOKS gArchiveHooks = {};
ARCHIVERHOOKS gArchiverHooks = {};
WINDOWHOOKS gWindowHooks = {};
