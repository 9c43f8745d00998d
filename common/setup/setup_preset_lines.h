// The left-to-right rule of a preset's condition line, apart from the model
// so that it can be checked against any name judge.
#pragma once

// Evaluates one condition line (ANSI): the first name is always judged; a
// false name before '&' makes the line false; a true name before '|' skips
// the names up to and including the next one before '&'; otherwise the next
// judged name's value is the line's. A line without a name is false.
//   eval  in: the judge of a name (`negate` 1 after '!'), 1 true
// Returns 1 true, 0 false.
int SetupEvalConditionLine(const char* line, int (*eval)(void* arg, const char* name, int negate), void* arg);
