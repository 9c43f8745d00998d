/* The public headers compile as C11, so their layout checks hold for a C
 * application too (the client itself keeps its own definitions). */
#include "../../../exclude/public/zeltdrv_api.h"

/* One use keeps the translation unit from being empty. */
const size_t zeltdrv_status_common_record_size = sizeof(ZELTDRV_STATUS_COMMON_RECORD);
