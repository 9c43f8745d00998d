// The texts of the model's job-start, page-start and page-end command
// groups, in the builder form the frame writer calls (GrPjlTextBuilder):
// capacity 0 and no buffer measure; otherwise the text is written.
#pragma once

#include "stream/gr_stream.h"

int32_t GrPjlJobStartText(DrvContext* ctx, int32_t capacity, char* buffer, int32_t* length);
int32_t GrPjlPageStartText(DrvContext* ctx, int32_t capacity, char* buffer, int32_t* length);
int32_t GrPjlPageEndText(DrvContext* ctx, int32_t capacity, char* buffer, int32_t* length);
