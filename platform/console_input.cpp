// Console input: the calls on the input queue.
#include "platform/console_model.h"
#include "platform/keylayout.h"
#include "platform/winerror.h"

using namespace conmodel;

namespace {

// Gives null when the handle is not a console input handle; each caller then returns FALSE without
// touching the queue.
std::shared_ptr<InputQueue> queueOf(HANDLE h) { return handleLookupAs<InputQueue>(h, HandleKind::ConsoleInput); }

BOOL failInput(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace

// Waits until at least one record is queued, then takes what is there without waiting for the
// array to fill: with 3 records queued and a length of 10 it returns 3. A length of 0 skips the
// queue, because a blocking read would wait for a record it has no room to deliver.
BOOL ReadConsoleInputW(HANDLE h, INPUT_RECORD* buffer, DWORD length, DWORD* numberRead) {
  if (!buffer || !numberRead) return failInput(ERROR_INVALID_PARAMETER);
  auto q = queueOf(h);
  if (!q) return FALSE;
  *numberRead = length ? DWORD(q->read(buffer, length, true, true)) : 0;
  // The layout answers ToUnicode for a VK_PACKET record with the character of the record read.
  for (DWORD i = 0; i < *numberRead; ++i) keyLayoutNoteRead(buffer[i]);
  return TRUE;
}

// Neither waits nor removes: an empty queue gives TRUE with a count of 0. Peeked records are not
// noted with the key layout, which follows the records really read.
BOOL PeekConsoleInputW(HANDLE h, INPUT_RECORD* buffer, DWORD length, DWORD* numberRead) {
  if (!buffer || !numberRead) return failInput(ERROR_INVALID_PARAMETER);
  auto q = queueOf(h);
  if (!q) return FALSE;
  *numberRead = DWORD(q->read(buffer, length, false, false));
  return TRUE;
}

BOOL GetNumberOfConsoleInputEvents(HANDLE h, DWORD* numberOfEvents) {
  if (!numberOfEvents) return failInput(ERROR_INVALID_PARAMETER);
  auto q = queueOf(h);
  if (!q) return FALSE;
  *numberOfEvents = DWORD(q->count());
  return TRUE;
}

BOOL FlushConsoleInputBuffer(HANDLE h) {
  auto q = queueOf(h);
  if (!q) return FALSE;
  Model& m = model();
  {
    std::lock_guard lock(m.lock);
    m.backend->flushInput();
  }
  // Cleared after the back end has dropped its own input, so that records it queued up to that
  // point go too. The model lock is released by then; the queue has its own.
  q->clear();
  return TRUE;
}

BOOL WriteConsoleInputW(HANDLE h, const INPUT_RECORD* buffer, DWORD length, DWORD* numberWritten) {
  // A null array is accepted with a length of 0, for which push() returns at once.
  if ((!buffer && length) || !numberWritten) return failInput(ERROR_INVALID_PARAMETER);
  auto q = queueOf(h);
  if (!q) return FALSE;
  q->push(buffer, length);
  *numberWritten = length;
  return TRUE;
}
