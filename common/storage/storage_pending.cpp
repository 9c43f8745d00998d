// Stand-ins for the storage classes until they land.
#include "storage/storage_classes.h"

int PdataLoadAll(DrvContext* ctx) { return ctx ? 1 : 0; }

int PdataReadItemByName(HANDLE printer, DrvContext* ctx, ContextItem* item) { return 0; }
