// Folder nodes for the benchmarks' synthetic volumes, made straight in the model with no disk
// behind them.
#pragma once

#include <string>

#include "core/model.h"

namespace bench_model {

// A shown folder named name below parent, or the volume's root (name "X:\") where parent is null,
// with its full path, level and volume set and its subfolders counted as logged. The caller links
// it into its parent's children and the threads.
inline SUBDIRINFO* NewNode(DISKINFO* pdi, SUBDIRINFO* parent, const std::u16string& name) {
  std::u16string full = parent ? std::u16string(parent->pszFullName) + (parent->wLevel ? u"\\" : u"") + name : name;
  SUBDIRINFO* node = NewDirNode(full);
  node->psiParent = parent ? parent : node;
  node->wLevel = parent ? WORD(parent->wLevel + 1) : 0;
  node->pdi = pdi;
  node->wAttrib = 0x10;
  node->fShown = 1;
  node->fSubdirsLogged = 1;
  return node;
}

}  // namespace bench_model
