// The queue prologue and epilogue that every entry point working on a queue
// runs: the property sheets and the spooler's calls share this one.
#include "features/ui_queue_scope.h"

#include "settings/sys_env.h"
#include "setup/setup_queue.h"

namespace {

// The queue scopes open on this thread, outermost first. The client-side
// clean-up walks four files, two folders and the job-code keys; a sheet's
// callbacks each run it inside the document properties' own scope, whose
// epilogue runs it once more after all of them. Only the outermost scope
// of a queue purges, so one operation walks them once, and whatever an
// inner callback left is still purged before the operation returns. Scopes
// are told apart by address and never read through it: one left open by
// mistake only keeps its queue's purge for the outer scopes' end.
struct OpenScope {
  const UiQueue* scope;
  HANDLE printer;
  int lacksDs;
};
constexpr int kMaxOpen = 8;
thread_local OpenScope t_open[kMaxOpen];
thread_local int t_depth = 0;

void Enter(UiQueue* q) {
  if (q->open) {
    for (int i = 0; i < t_depth; ++i)
      if (t_open[i].scope == q) t_open[i] = OpenScope{q, q->printer, q->lacksDs};
    return;
  }
  if (t_depth >= kMaxOpen) return;
  t_open[t_depth++] = OpenScope{q, q->printer, q->lacksDs};
  q->open = 1;
}

// Forgets `q`; 1 when a scope outside it purges the same queue later.
int Leave(UiQueue* q) {
  if (!q->open) return 0;
  q->open = 0;
  int at = t_depth - 1;
  while (at >= 0 && t_open[at].scope != q) --at;
  if (at < 0) return 0;
  int outer = 0;
  for (int i = 0; i < at; ++i) outer |= t_open[i].printer == q->printer && t_open[i].lacksDs == 1;
  for (int i = at; i + 1 < t_depth; ++i) t_open[i] = t_open[i + 1];
  --t_depth;
  return outer;
}

}  // namespace

void UiQueueOpen(UiQueue* q, HANDLE printer, int full) {
  q->printer = printer;
  q->lacksDs = SetupLacksDsPrinterName(printer);
  Enter(q);
  if (!full) return;
  if (!q->info) q->info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  if (!q->driver) q->driver = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(printer, 3));
  q->clientSide = SetupIsCsrQueue(printer, q->info);
}

int UiQueueCheckUser(UiQueue* q) {
  if (!q->info) UiQueueOpen(q, q->printer, 1);
  if (!q->info) return 0;
  q->nameChanged = SysPrinterRenamed(q->printer, q->info);
  if (!q->nameChanged && SetupCheckUserInstall(q->printer, 1, q->info, q->driver) != 1) return 0;
  return 1;
}

void UiQueueClose(UiQueue* q) {
  const int outerPurges = Leave(q);
  if (q->lacksDs == 1) {
    if (!outerPurges) SetupPurgeCsrEntries(q->printer, q->info);
  } else if (q->clientSide == 1)
    SetupPurgeJobCodes(q->printer, q->info);
  SysFreeBlock(q->info);
  SysFreeBlock(q->driver);
  q->info = nullptr;
  q->driver = nullptr;
}
