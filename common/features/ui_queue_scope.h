// The queue prologue and epilogue around every entry point that works on a
// queue (the property sheets, the document properties, the document events,
// the device capabilities and the print-time check): what the entry point
// notes of its queue first, and the clean-up it owes the queue on every
// return.
#pragma once

#include "zplat/zplat.h"

struct UiQueue {
  HANDLE printer = nullptr;
  int lacksDs = 0;      // no readable directory-service name
  int clientSide = 0;   // a client-side-rendering queue
  int nameChanged = 0;  // the queue was renamed since the printer data was written
  PRINTER_INFO_2W* info = nullptr;
  DRIVER_INFO_3W* driver = nullptr;
  int open = 0;  // counted among this thread's open queue scopes
};

// The prologue's first three steps: the directory-service test, the
// printer (level 2) and driver (level 3) information, the client-side test.
//   q        out: the queue's record; blocks already held are kept
//   printer  in: the queue
//   full     in: 0 takes only the directory-service test (a sheet's
//                DESTROY call)
void UiQueueOpen(UiQueue* q, HANDLE printer, int full);

// The rest of the prologue for the sheet bodies: what UiQueueOpen left out,
// the rename test and, unless renamed, the per-user check with flags 1.
// Returns 1 to go on; 0 when there is no level-2 information or the check
// refused.
int UiQueueCheckUser(UiQueue* q);

// The epilogue, on every return after the prologue: a queue without a
// directory-service name gets the client-side clean-up, else a client-side
// queue its job codes purged; then both information blocks are freed. An
// entry point called back inside another one's scope on the same queue and
// thread (a sheet's callbacks inside the document properties) leaves the
// client-side clean-up to that outer scope's epilogue, which runs after it.
void UiQueueClose(UiQueue* q);

// The prologue and epilogue as one scope, for bodies with several returns.
class UiQueueScope {
 public:
  explicit UiQueueScope(HANDLE printer) { UiQueueOpen(&q_, printer, 1); }
  ~UiQueueScope() { UiQueueClose(&q_); }
  UiQueueScope(const UiQueueScope&) = delete;
  UiQueueScope& operator=(const UiQueueScope&) = delete;
  UiQueue* operator->() { return &q_; }
  UiQueue& get() { return q_; }

 private:
  UiQueue q_;
};
