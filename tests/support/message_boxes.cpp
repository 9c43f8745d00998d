#include "message_boxes.h"

#include <gtest/gtest.h>

namespace zelt::test {
namespace {
std::string narrow(const std::u16string& s) {
  std::string r;
  for (char16_t c : s) r.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return r;
}

int failOnBox(const zplat::MessageBoxRequest& box, void*) {
  ADD_FAILURE() << "unexpected message box \"" << narrow(box.caption) << "\": " << narrow(box.text);
  return box.defaultButton;
}
}  // namespace

ScriptedMessageBoxes::ScriptedMessageBoxes(std::vector<int> answers) : answers_(answers.begin(), answers.end()) {
  zplat::setMessageBoxResponder(&ScriptedMessageBoxes::respond, this);
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() { failOnUnexpectedMessageBoxes(); }

int ScriptedMessageBoxes::respond(const zplat::MessageBoxRequest& box, void* self) {
  auto* s = static_cast<ScriptedMessageBoxes*>(self);
  s->shown_.push_back(box);
  if (s->answers_.empty()) return failOnBox(box, nullptr);
  int answer = s->answers_.front();
  s->answers_.pop_front();
  return answer;
}

void failOnUnexpectedMessageBoxes() { zplat::setMessageBoxResponder(&failOnBox, nullptr); }

}  // namespace zelt::test
