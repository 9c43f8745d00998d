// Lookups in the shared name tables (symbols, value names, bit-field names,
// messages). All are linear scans in table order; the first match wins.
// Names may come from model-description files, so a name argument is read
// only up to a bound and must end inside it.
#include "settings/context.h"
#include "settings/name_tables.h"

namespace {

const TableRef* TemplateSymbols() { return CtxGetTemplate()->symbols; }

const ValueNameDef* findValue(const TableRef* table, WORD itemId, WORD valueId) {
  const ValueNameDef* rows = TableRows<const ValueNameDef>(table);
  for (WORD i = 0; rows && i < table->count; ++i)
    if (rows[i].itemId == itemId && static_cast<WORD>(rows[i].valueId) == valueId) return &rows[i];
  return nullptr;
}

const ValueNameDef* findValueByName(const TableRef* table, const char* name) {
  const ValueNameDef* rows = TableRows<const ValueNameDef>(table);
  for (WORD i = 0; rows && i < table->count; ++i)
    if (TblNameEquals(rows[i].name, name)) return &rows[i];
  return nullptr;
}

const TableRef* messagesOf(const DrvContext* ctx) { return (ctx ? ctx : CtxGetTemplate())->messages; }

}  // namespace

int TblNameEquals(const char* tableName, const char* arg) {
  if (!tableName || !arg) return 0;
  for (size_t i = 0; i <= kMaxTableNameLength; ++i) {
    if (tableName[i] != arg[i]) return 0;
    if (arg[i] == '\0') return 1;
  }
  // Both ran on past the bound without ending: never a match.
  return 0;
}

const SymbolDef* TblFindSymbolById(DWORD symbol) {
  const TableRef* table = TemplateSymbols();
  const SymbolDef* rows = TableRows<const SymbolDef>(table);
  WORD wanted = static_cast<WORD>(symbol);
  for (WORD i = 0; rows && i < table->count; ++i)
    if (rows[i].symbol == wanted) return &rows[i];
  return nullptr;
}

const SymbolDef* TblFindSymbolByName(const char* name) {
  const TableRef* table = TemplateSymbols();
  const SymbolDef* rows = TableRows<const SymbolDef>(table);
  for (WORD i = 0; name && rows && i < table->count; ++i)
    if (TblNameEquals(rows[i].name, name)) return &rows[i];
  return nullptr;
}

const ValueNameDef* TblFindValueName(DWORD itemId, DWORD valueId) {
  const DrvContext* t = CtxGetTemplate();
  WORD item = static_cast<WORD>(itemId), value = static_cast<WORD>(valueId);
  if (const ValueNameDef* row = findValue(t->valueNames, item, value)) return row;
  return findValue(t->bitNames, item, value);
}

const ValueNameDef* TblFindValueNameByName(const char* name) {
  if (!name) return nullptr;
  const DrvContext* t = CtxGetTemplate();
  if (const ValueNameDef* row = findValueByName(t->valueNames, name)) return row;
  return findValueByName(t->bitNames, name);
}

const MessageDef* CtxFindMessageById(const DrvContext* ctx, DWORD id) {
  const TableRef* table = messagesOf(ctx);
  const MessageDef* rows = TableRows<const MessageDef>(table);
  for (WORD i = 0; rows && i < table->count; ++i)
    if (rows[i].id == static_cast<WORD>(id)) return &rows[i];
  return nullptr;
}

const MessageDef* CtxFindMessageByName(const DrvContext* ctx, const char* name) {
  const TableRef* table = messagesOf(ctx);
  const MessageDef* rows = TableRows<const MessageDef>(table);
  for (WORD i = 0; name && rows && i < table->count; ++i)
    if (TblNameEquals(rows[i].name, name)) return &rows[i];
  return nullptr;
}

int CtxGetMessageCount(const DrvContext* ctx) {
  const TableRef* table = messagesOf(ctx);
  return table && table->rows ? table->count : 0;
}

const MessageDef* CtxMessageAt(const DrvContext* ctx, int index) {
  // The index often comes from a loop over a count taken elsewhere; outside
  // the table it names no row.
  if (index < 0 || index >= CtxGetMessageCount(ctx)) return nullptr;
  return &TableRows<const MessageDef>(messagesOf(ctx))[index];
}
