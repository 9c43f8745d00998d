// Stand-in for the dialog framework's built-in page hook until the dialog
// framework lands: it sets no label text and claims nothing.
#include "features/dialog_services.h"

LRESULT DlgBuiltinPageHook(DrvContext* /*ctx*/, PageDef* /*page*/, ControlDef* /*control*/, UINT /*msg*/,
                           WPARAM /*wParam*/, LPARAM /*lParam*/) {
  return 0;
}
