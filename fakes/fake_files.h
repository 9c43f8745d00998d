// Where the stand-ins for the maker's outside libraries keep their control
// files, call logs and copies of the stream: one folder of the emulated
// machine, so every platform root (every test process) has its own.
//
//   <stand-in>.ini           control: section [Control], keys below
//   <stand-in>.log           one text line per call, appended
//   <stand-in>-<job>.stream  every byte the stand-in received for a job
#pragma once

#include <string>

#include "zplat/zplat.h"

namespace zelt::fakes {

inline const std::u16string kFolder = u"C:\\ZeltFakes";

// The spool-side module and the output filter by their file base names.
inline const std::u16string kModule = u"TV76C124";
inline const std::u16string kFilter = u"ZELTFLT";

inline std::u16string controlFile(const std::u16string& who) { return kFolder + u"\\" + who + u".ini"; }
inline std::u16string logFile(const std::u16string& who) { return kFolder + u"\\" + who + u".log"; }
inline std::u16string streamFile(const std::u16string& who, DWORD job) {
  std::u16string n;
  for (char c : std::to_string(job)) n.push_back(static_cast<char16_t>(c));
  return kFolder + u"\\" + who + u"-" + n + u".stream";
}

// Control keys ([Control]); k counts calls within one job from 1, 0 is off.
//   module: FailWrite=k    the k-th write fails (nothing written, FALSE)
//           ShortWrite=k   the k-th write takes half its bytes and says so
//   filter: FailGetter=1   IZELTGetInterface answers 0
//           FailOpen=1     Open answers FALSE
//           FailEndPage=k  the k-th EndPage answers FALSE
inline const std::u16string kControlSection = u"Control";

}  // namespace zelt::fakes
