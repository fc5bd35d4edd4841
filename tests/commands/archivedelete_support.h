// The delete commands of an archive window reach the definition's delete command through the
// operations' hooks; the archive tests put them in place for their cases and take them out after.
#pragma once

#include "commands/archivedelete.h"
#include "ops/uphooks.h"

// On: the archive layer's delete in the hooks, as the program installs it; off: unset (d and
// Ctrl+D in an archive window beep).
inline void SetArchiveDeleteHooks(bool on) {
  gOpsUpHooks.checkArchiveWritable = on ? CheckArchiveWritable : nullptr;
  gOpsUpHooks.deleteFromArchive = on ? DeleteFromArchive : nullptr;
  gOpsUpHooks.deleteTaggedFromArchive = on ? DeleteTaggedFromArchive : nullptr;
}
