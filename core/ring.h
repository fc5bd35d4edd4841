// The ring of logged volumes (the ring's globals are declared with the model).
#pragma once

#include "core/model.h"

// The logged volume of a drive letter, or null.
DISKINFO* FindVolumeByLetter(WCHAR letter);
