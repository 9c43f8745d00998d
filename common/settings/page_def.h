// Pages and controls of the dialog framework, as a context copies them.
// The dialog framework owns the full rows; the settings core needs only
// these fields and copies each page's control array per context.
#pragma once

#include <cstdint>

#include "settings/table_ref.h"
#include "zplat/zplat.h"

struct ContextItem;
struct OptionNode;

struct ControlDef {
  WORD symbol;           // feature key of the control
  WORD controlId;        // dialog control id; the value id of one-value controls
  OptionNode* node;      // the model's feature, when linked
  ContextItem* item;     // the setting the control shows
  WORD state;            // bits 0-1 hidden, 2-3 disabled
  HWND window;
  WORD lockStringId;
  WORD lockItemId;
  // The dialog framework's fields (zero in the reduced rows).
  WORD kind;             // row of the control-kind table
  WORD alternateId;      // the control id once initialised
  WORD helpId;
  WORD linkedId;         // partner control on the same page
  WORD postChangeCommand;
  WNDPROC oldProc;       // run time: the procedure subclassing replaced
  const void* kindData;
  DWORD flags;
  DWORD marks;
};

struct PageDef {
  WORD pageId;           // also the dialog template id
  const WCHAR* name;     // "ZLD_IDD_..." name
  WORD controlCount;
  ControlDef* controls;  // a context's own copy after the build
  HWND window;
  // The dialog framework's fields (zero in the reduced rows).
  WORD symbol;           // decides through the model whether the page shows
  WORD flags;            // 0x1 document sheet, 0x2 device sheet, ...
  WORD helpId;
  DWORD modalOpen;
};

// The static page table this library builds its contexts from; zeltgr has
// none (count 0). Each library links its own.
const PageDef* PageStaticTable(WORD* count);
