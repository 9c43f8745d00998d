// The lines of a text by command name, read once: the change computation
// looks every written line up in the base and every base line up in the
// written lines, which a scan per lookup would make quadratic in a long
// base.
#pragma once

#include <cstdint>

#include "pjl/pjl_text.h"

class ExcLineIndex {
 public:
  ExcLineIndex() = default;
  ExcLineIndex(const ExcLineIndex&) = delete;
  ExcLineIndex& operator=(const ExcLineIndex&) = delete;
  ~ExcLineIndex();

  // Reads the lines of `text` as far as they parse (NULL: none).
  // Returns false when memory runs out (the index is then empty).
  bool build(const char* text);
  // The value of the first line named `name`; NULL when no line has it.
  const char* find(const char* name) const;

 private:
  void release();
  PjlTextBuffer pool_{};         // "name" NUL "value" NUL per line
  uint32_t* slots_ = nullptr;    // hash slots: pool offset + 1, 0 empty
  uint32_t slotMask_ = 0;
};
