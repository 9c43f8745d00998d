/*
 * Answers 0 for every id and never touches the context, so null is accepted.
 */
#include "model/judge_items.h"

uint32_t JudgeEvaluateItem(DrvContext*, WORD) { return 0; }
