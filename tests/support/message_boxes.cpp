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
  ADD_FAILURE() << "unexpected message box \"" << narrow(box.caption) << "\": " << narrow(box.text) << " (style 0x"
                << std::hex << box.type << ")";
  return box.defaultButton;
}

bool shows(const zplat::MessageBoxRequest& box, const ExpectedBox& e) {
  if (!e.caption.empty() && box.caption.find(e.caption) == std::u16string::npos) return false;
  if (!e.text.empty() && box.text.find(e.text) == std::u16string::npos) return false;
  return e.style == ExpectedBox::kAnyStyle || e.style == box.type;
}
}  // namespace

ScriptedMessageBoxes::ScriptedMessageBoxes(std::vector<int> answers) {
  for (int a : answers) expected_.push_back(ExpectedBox{{}, {}, ExpectedBox::kAnyStyle, a});
  zplat::setMessageBoxResponder(&ScriptedMessageBoxes::respond, this);
}

ScriptedMessageBoxes::ScriptedMessageBoxes(std::initializer_list<ExpectedBox> boxes) : expected_(boxes.begin(), boxes.end()) {
  zplat::setMessageBoxResponder(&ScriptedMessageBoxes::respond, this);
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() { failOnUnexpectedMessageBoxes(); }

int ScriptedMessageBoxes::respond(const zplat::MessageBoxRequest& box, void* self) {
  auto* s = static_cast<ScriptedMessageBoxes*>(self);
  s->shown_.push_back(box);
  if (s->expected_.empty()) return failOnBox(box, nullptr);
  const ExpectedBox e = s->expected_.front();
  s->expected_.pop_front();
  if (!shows(box, e)) {
    ADD_FAILURE() << "message box \"" << narrow(box.caption) << "\": " << narrow(box.text) << " (style 0x" << std::hex
                  << box.type << ") is not the one expected: \"" << narrow(e.caption) << "\": " << narrow(e.text)
                  << " (style 0x" << e.style << ")";
    return box.defaultButton;
  }
  return e.answer;
}

void failOnUnexpectedMessageBoxes() { zplat::setMessageBoxResponder(&failOnBox, nullptr); }

}  // namespace zelt::test
