// Directory commands and the model services they own.
#pragma once

#include "core/model.h"

// Puts a node for a newly created directory into the tree at its sorted place.
SUBDIRINFO* InsertDirNode(SUBDIRINFO* parent, const WCHAR* fullPath);
