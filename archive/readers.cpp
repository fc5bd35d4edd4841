// The table of the in-process readers.
#include "archive/arcitem.h"
#include "archive/arjread.h"
#include "archive/rarlib.h"
#include "archive/zipread.h"
#include "platform/wstr.h"

namespace {
// Pairs each type word with its open, next and close functions. arcReaderForType compares without
// case, so "rar" finds the RAR row, while "7Z" has no row and gives null.
const ARCREADER kReaders[] = {
    {u"ARJ", arcArjOpen, arcArjNext, arcArjClose},
    {u"RAR", arcRarOpen, arcRarNext, arcRarClose},
    {u"ZIP", arcZipOpen, arcZipNext, arcZipClose},
};
}  // namespace

const ARCREADER* arcReaderForType(const WCHAR* typeWord) {
  if (!typeWord) return nullptr;
  for (const ARCREADER& r : kReaders)
    if (!_wcsicmp(r.typeWord, typeWord)) return &r;
  return nullptr;
}
