// Message boxes in tests: every test process fails on a box it did not
// expect; a test that expects boxes scripts their answers for its scope.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "zplat/host.h"

namespace zelt::test {

class ScriptedMessageBoxes {
 public:
  // Answers the next boxes with `answers`, in order; a box beyond them fails
  // the test and takes its default button.
  explicit ScriptedMessageBoxes(std::vector<int> answers);
  ~ScriptedMessageBoxes();
  // The boxes shown so far.
  const std::vector<zplat::MessageBoxRequest>& shown() const { return shown_; }

 private:
  static int respond(const zplat::MessageBoxRequest& box, void* self);
  std::deque<int> answers_;
  std::vector<zplat::MessageBoxRequest> shown_;
};

// Installs the responder that fails the running test on any box.
void failOnUnexpectedMessageBoxes();

}  // namespace zelt::test
