// Warnings of a settings-file load. A load holds the machine-wide settings
// mutex; a message box shown while it does would keep every process on the
// machine waiting on the user. Inside a deferral the warnings are kept and
// shown once the load has let go of its hold.
#include "setup/setup_warning.h"
#include "storage/profile.h"
#include "storage/settings_file.h"

namespace {

constexpr size_t kKeptPathUnits = 520;
constexpr int kKeptWarnings = 4;

struct KeptWarning {
  UINT id;
  WCHAR text[kKeptPathUnits];
};

// Per thread: a load on one thread never holds back another thread's box.
struct DeferralState {
  int depth = 0;
  int count = 0;
  KeptWarning kept[kKeptWarnings];
};
thread_local DeferralState t_deferral;

void Keep(UINT id, const WCHAR* file) {
  DeferralState& s = t_deferral;
  for (int i = 0; i < s.count; ++i)
    if (s.kept[i].id == id) return;  // each warning once, with its first text
  if (s.count == kKeptWarnings) return;
  KeptWarning& k = s.kept[s.count++];
  k.id = id;
  SfileCopyText(k.text, file, kKeptPathUnits);
}

}  // namespace

void SfileRaiseWarning(DrvContext* ctx, UINT id, const WCHAR* file) {
  if (t_deferral.depth > 0) {
    Keep(id, file);
    return;
  }
  SetupShowWarningWithText(ctx, nullptr, id, file ? file : u"");
}

void SfileDeferWarnings(DrvContext* ctx) {
  (void)ctx;
  ++t_deferral.depth;
}

void SfileShowDeferredWarnings(DrvContext* ctx) {
  DeferralState& s = t_deferral;
  if (s.depth > 0) --s.depth;
  if (s.depth > 0) return;
  // Taken out first: a box's answer may start another load on this thread.
  KeptWarning shown[kKeptWarnings];
  const int count = s.count;
  for (int i = 0; i < count; ++i) shown[i] = s.kept[i];
  s.count = 0;
  for (int i = 0; i < count; ++i) SetupShowWarningWithText(ctx, nullptr, shown[i].id, shown[i].text);
}
