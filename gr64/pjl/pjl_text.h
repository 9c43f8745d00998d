// The texts of the model's job-start, page-start and page-end command
// groups, in the builder form the frame writer calls (GrPjlTextBuilder):
// capacity 0 or no buffer measure; otherwise the text is written into at
// most `capacity` bytes. *length gets the bytes measured or filled. Result:
// the run's (0 or more), 1 for a measured non-empty text whose run gave 0,
// negative when the group fails (a feature without item or node, a string
// without text, an unknown statement, nesting past the compiler's cap, a
// text over 16 MB, or a fill that would pass `capacity`).
#pragma once

#include "stream/gr_stream.h"

int32_t GrPjlJobStartText(DrvContext* ctx, int32_t capacity, char* buffer, int32_t* length);
int32_t GrPjlPageStartText(DrvContext* ctx, int32_t capacity, char* buffer, int32_t* length);
int32_t GrPjlPageEndText(DrvContext* ctx, int32_t capacity, char* buffer, int32_t* length);
