// Archiver definitions made in a test and linked as the loader links them, in place of the
// program's list while the object lives.
#pragma once

#include <memory>
#include <vector>

#include "archive/archiver.h"

namespace testing_arc {

// A list of definitions (name, type, add command, add with paths, third add).
class DefinitionList {
 public:
  struct Row {
    const char16_t* name;
    const char16_t* type;
    const char16_t* add;
    const char16_t* addPaths = u"";
    const char16_t* add3 = u"";
  };
  explicit DefinitionList(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      auto def = std::make_unique<ARCHIVERDEF>();
      def->pszName = r.name;
      def->pszType = r.type;
      def->pszAdd = r.add;
      def->pszAddPaths = r.addPaths;
      def->pszAdd3 = r.add3;
      if (!defs_.empty()) {
        defs_.back()->pNext = def.get();
        def->pPrev = defs_.back().get();
      }
      defs_.push_back(std::move(def));
    }
    if (defs_.size() >= 2) defs_.front()->pPrev = defs_.back().get();
    saved_ = gpArchiverFirst;
    gpArchiverFirst = defs_.empty() ? nullptr : defs_.front().get();
  }
  ~DefinitionList() { gpArchiverFirst = saved_; }
  ARCHIVERDEF* operator[](size_t i) const { return defs_[i].get(); }

 private:
  std::vector<std::unique_ptr<ARCHIVERDEF>> defs_;
  ARCHIVERDEF* saved_;
};

}  // namespace testing_arc
