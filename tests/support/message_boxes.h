// Message boxes in tests: every test process fails on a box it did not
// expect; a test that expects boxes scripts their answers for its scope,
// by answer alone or by what the box must show.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "zplat/host.h"
#include "zplat/zplat.h"

namespace zelt::test {

// One box a test expects: its caption and text (empty: any; else the box's
// must contain it), its style word (kAnyStyle: any; else exactly) and the
// answer the user gives.
struct ExpectedBox {
  static constexpr UINT kAnyStyle = 0xFFFFFFFFu;
  std::u16string caption;
  std::u16string text;
  UINT style = kAnyStyle;
  int answer = IDOK;
};

class ScriptedMessageBoxes {
 public:
  // Answers the next boxes with `answers`, in order; a box beyond them fails
  // the test and takes its default button.
  explicit ScriptedMessageBoxes(std::vector<int> answers);
  // Answers the next boxes in order when each shows what its entry expects;
  // a box that does not, or one beyond them, fails the test and takes its
  // default button.
  ScriptedMessageBoxes(std::initializer_list<ExpectedBox> boxes);
  ~ScriptedMessageBoxes();
  // The boxes shown so far.
  const std::vector<zplat::MessageBoxRequest>& shown() const { return shown_; }
  // How many scripted boxes have not been shown.
  size_t left() const { return expected_.size(); }

 private:
  static int respond(const zplat::MessageBoxRequest& box, void* self);
  std::deque<ExpectedBox> expected_;
  std::vector<zplat::MessageBoxRequest> shown_;
};

// Installs the responder that fails the running test on any box.
void failOnUnexpectedMessageBoxes();

}  // namespace zelt::test
