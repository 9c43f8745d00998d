// The queue prologue and epilogue the entry points run around their work:
// the printer and driver information and the clean-up the queue's kind
// asks for on the way out.
#pragma once

#include "zplat/zplat.h"

struct UiQueueScope {
  HANDLE printer = nullptr;
  PRINTER_INFO_2W* info = nullptr;
  DRIVER_INFO_3W* driver = nullptr;
  int lacksDs = 0;
  int clientSide = 0;
};
// The prologue: lacks-DS, the information blocks, client-side.
void UiQueuePrologue(HANDLE printer, UiQueueScope* scope);
// The epilogue: the clean-up, then the blocks are freed.
void UiQueueEpilogue(UiQueueScope* scope);
