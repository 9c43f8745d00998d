// The section under which per-language lists and files are kept.
#include "storage/data_folders.h"
#include "storage/settings_file.h"

const WCHAR* UlistGetLanguageSection(DrvContext* ctx) { return SfileGetLanguageCode(ctx); }
