// Stand-ins for the window procedures the control kinds install (the common
// subclass procedure and the button procedure of later work): every message
// goes on to the procedure subclassing replaced.
#include "control_kinds.h"

namespace {

LRESULT passOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<ControlDef*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!control || !control->oldProc) return DefWindowProcW(window, message, wParam, lParam);
  return CallWindowProcW(control->oldProc, window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK CtlSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return passOn(window, message, wParam, lParam);
}

LRESULT CALLBACK CtlButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return passOn(window, message, wParam, lParam);
}
