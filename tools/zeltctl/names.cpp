// The names a person uses for settings and their values: a setting by its
// item name or its ZLD_ symbol, a value by the name the PJL command table
// gives it (A4, PORTRAIT), in every command alike; and system errors by
// their Windows names.
#include <cctype>
#include <cstdlib>
#include <string>

#include "model/pjl_table.h"
#include "settings/item.h"
#include "settings/name_tables.h"
#include "zeltctl.h"

namespace {

bool sameText(const char* a, const std::string& b) {
  if (!a) return false;
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return !a[i] && i == b.size();
}

// Calls `f` with each value entry of every command row of setting `itemId`
// until it answers true.
template <class F>
bool eachTableValue(WORD itemId, F f) {
  const PjlTableHeader* table = TblValueListTable(nullptr);
  if (!table || !table->rows || itemId == 0) return false;
  const uint32_t rows = TblValueListCount(nullptr);
  for (uint32_t r = 0; r < rows; ++r) {
    const PjlCommandDef& row = table->rows[r];
    if (row.position != itemId || !row.values || !row.values->entries) continue;
    for (uint32_t i = 0; i < row.values->count; ++i)
      if (row.values->entries[i].text && f(row.values->entries[i])) return true;
  }
  return false;
}

}  // namespace

const ItemDef* findItemDef(const std::string& name) {
  WORD count = 0;
  const ItemDef* rows = ItemStaticTable(&count);
  WORD id = 0;
  if (name.rfind("ZLD_", 0) == 0) {
    const SymbolDef* s = name.size() <= kMaxTableNameLength ? TblFindSymbolByName(name.c_str()) : nullptr;
    if (!s || !s->itemId) return nullptr;
    id = s->itemId;
  }
  for (WORD i = 0; i < count; ++i) {
    if (id ? rows[i].id == id : (rows[i].name && narrow(rows[i].name) == name)) return &rows[i];
  }
  return nullptr;
}

std::string noSettingNamed(const std::string& name) {
  std::string why = "no setting named '" + name + "'";
  // Names are spelt exactly; one that differs only in case is a slip the
  // reader can mend at once.
  std::string near;
  WORD count = 0;
  const ItemDef* rows = ItemStaticTable(&count);
  for (WORD i = 0; i < count && near.empty(); ++i)
    if (rows[i].name && sameText(narrow(rows[i].name).c_str(), name)) near = narrow(rows[i].name);
  const TableRef* symbols = NameSymbolTable();
  const auto* defs = TableRows<const SymbolDef>(symbols);
  for (WORD i = 0; defs && i < symbols->count && near.empty(); ++i)
    if (defs[i].itemId && sameText(defs[i].name, name)) near = defs[i].name;
  if (!near.empty() && near != name) why += " (did you mean '" + near + "'?)";
  return why;
}

std::string tableValueName(WORD itemId, int32_t raw) {
  std::string name;
  eachTableValue(itemId, [&](const PjlValueDef& e) {
    if (static_cast<int32_t>(e.value) != raw) return false;
    name = e.text;
    return true;
  });
  return name;
}

bool tableValueByName(WORD itemId, const std::string& text, int32_t* raw) {
  return eachTableValue(itemId, [&](const PjlValueDef& e) {
    if (!sameText(e.text, text)) return false;
    *raw = static_cast<int32_t>(e.value);
    return true;
  });
}

std::string namedValue(WORD itemId, int32_t raw, const std::string& plain) {
  const std::string name = tableValueName(itemId, raw);
  // A name that is the number itself (600 for 600 dpi) adds nothing.
  if (name.empty() || name == std::to_string(raw)) return plain;
  return name + " (" + std::to_string(raw) + ")";
}

namespace {

// The errors a command can meet, by the names Windows gives them. A code
// missing here is shown as its number alone.
struct ErrorName {
  DWORD code;
  const char* name;
};
#define ZELT_ERROR_ROW(code) {code, #code}
constexpr ErrorName kErrorNames[] = {
    ZELT_ERROR_ROW(ERROR_SUCCESS),
    ZELT_ERROR_ROW(ERROR_INVALID_FUNCTION),
    ZELT_ERROR_ROW(ERROR_FILE_NOT_FOUND),
    ZELT_ERROR_ROW(ERROR_PATH_NOT_FOUND),
    ZELT_ERROR_ROW(ERROR_TOO_MANY_OPEN_FILES),
    ZELT_ERROR_ROW(ERROR_ACCESS_DENIED),
    ZELT_ERROR_ROW(ERROR_INVALID_HANDLE),
    ZELT_ERROR_ROW(ERROR_NOT_ENOUGH_MEMORY),
    ZELT_ERROR_ROW(ERROR_INVALID_DATA),
    ZELT_ERROR_ROW(ERROR_OUTOFMEMORY),
    ZELT_ERROR_ROW(ERROR_WRITE_FAULT),
    ZELT_ERROR_ROW(ERROR_READ_FAULT),
    ZELT_ERROR_ROW(ERROR_SHARING_VIOLATION),
    ZELT_ERROR_ROW(ERROR_LOCK_VIOLATION),
    ZELT_ERROR_ROW(ERROR_NOT_SUPPORTED),
    ZELT_ERROR_ROW(ERROR_FILE_EXISTS),
    ZELT_ERROR_ROW(ERROR_CANNOT_MAKE),
    ZELT_ERROR_ROW(ERROR_INVALID_PARAMETER),
    ZELT_ERROR_ROW(ERROR_DISK_FULL),
    ZELT_ERROR_ROW(ERROR_CALL_NOT_IMPLEMENTED),
    ZELT_ERROR_ROW(ERROR_INSUFFICIENT_BUFFER),
    ZELT_ERROR_ROW(ERROR_INVALID_NAME),
    ZELT_ERROR_ROW(ERROR_INVALID_LEVEL),
    ZELT_ERROR_ROW(ERROR_MOD_NOT_FOUND),
    ZELT_ERROR_ROW(ERROR_PROC_NOT_FOUND),
    ZELT_ERROR_ROW(ERROR_DIR_NOT_EMPTY),
    ZELT_ERROR_ROW(ERROR_BAD_PATHNAME),
    ZELT_ERROR_ROW(ERROR_ALREADY_EXISTS),
    ZELT_ERROR_ROW(ERROR_FILENAME_EXCED_RANGE),
    ZELT_ERROR_ROW(ERROR_MORE_DATA),
    ZELT_ERROR_ROW(ERROR_NO_MORE_ITEMS),
    ZELT_ERROR_ROW(ERROR_DIRECTORY),
    ZELT_ERROR_ROW(ERROR_NOT_FOUND),
    ZELT_ERROR_ROW(ERROR_CANCELLED),
    ZELT_ERROR_ROW(ERROR_UNKNOWN_PRINTER_DRIVER),
    ZELT_ERROR_ROW(ERROR_INVALID_PRINTER_NAME),
    ZELT_ERROR_ROW(ERROR_INVALID_PRINTER_STATE),
};
#undef ZELT_ERROR_ROW

}  // namespace

std::string errorName(DWORD code) {
  for (const ErrorName& e : kErrorNames)
    if (e.code == code) return std::string(e.name) + " (" + std::to_string(code) + ")";
  return "error " + std::to_string(code);
}
