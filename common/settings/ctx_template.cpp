// The static template every context is copied from: this build's model
// record, and pointers at the static tables.
#include <atomic>
#include <mutex>
#include <string_view>

#include "settings/context.h"
#include "settings/name_tables.h"

namespace {

const ModelListEntry kModelList[1] = {
    {u"ZELT Printer", {0, 0, 0}, 1},
};
const TableRef kModelListRef = {1, const_cast<ModelListEntry*>(kModelList)};

constexpr uint64_t tag4(char a, char b, char c, char d) {
  return uint64_t(uint8_t(a)) | uint64_t(uint8_t(b)) << 8 | uint64_t(uint8_t(c)) << 16 | uint64_t(uint8_t(d)) << 24;
}

ModelMember N(uint64_t n) {
  ModelMember m;
  m.n = n;
  return m;
}
ModelMember T(const WCHAR* t) {
  ModelMember m;
  m.text = t;
  return m;
}
ModelMember L(const TableRef* l) {
  ModelMember m;
  m.list = l;
  return m;
}

ModelRecord makeRecord() {
  // Members in order; numbers the driver does not read keep their values so
  // that the record stays the same across the three libraries.
  const ModelMember members[kModelRecordMembers] = {
      N(0x401), N(0x400), T(u"TV76D170.ini"), T(u"TV76C124.DLL"), N(0x7F03),   // 1-5
      N(999), N(1), N(4), N(90), N(600), N(0),                                 // 6-11
      N(1), N(9), N(0), N(0), N(100), N(1), N(7), N(600), N(1), N(1), N(600),  // 12-22
      N(3), N(0), T(u"A4"),                                                    // 23-25
      N(1), N(1), N(1), N(1),                                                  // 26-29
      N(1), N(1000), N(1), N(999),                                             // 30-33
      N(tag4('p', 'r', 'i', 'v')), N(0), N(330), N(109), N(0),                 // 34-38
      N(600), N(600), N(0), N(0), N(0), N(9), N(0),                            // 39-45
      N(16), N(32), T(u"01.00"), T(u"01.00"), T(u"JP"), T(u""),                // 46-51
      T(u"TV76D172.ini"), T(u"TV00C140.dll"), T(u"zeltexc.DLL"), N(0),         // 52-55
      T(u"MQ440d64.dll"), T(u""), T(u"9.00"), N(330),                          // 56-59
      N(4250), N(14408), N(6992), N(28346),                                    // 60-63
      T(u"TVINST.INI"), L(&kModelListRef),                                     // 64-65
      N(uint64_t(1) | uint64_t(1) << 32), N(uint64_t(1) | uint64_t(1) << 32),  // 66-67
  };
  ModelRecord r;
  for (size_t i = 0; i < kModelRecordMembers; ++i) r.m[i] = members[i];
  return r;
}

const ModelRecord kRecord = makeRecord();
DevmodeBuffer g_zeroDevmode;  // never written
WorkRecord g_zeroWork;        // never written
TableRef g_itemsRef;
TableRef g_pagesRef;
DrvContext g_template;
std::once_flag g_once;

}  // namespace

const ModelRecord* MdlStaticRecord(void) { return &kRecord; }

const DrvContext* CtxGetTemplate(void) {
  std::call_once(g_once, [] {
    WORD n = 0;
    const ItemDef* items = ItemStaticTable(&n);
    g_itemsRef = TableRef{n, const_cast<ItemDef*>(items)};
    WORD pages = 0;
    const PageDef* pageRows = PageStaticTable(&pages);
    g_pagesRef = TableRef{pages, const_cast<PageDef*>(pageRows)};
    g_template.items = &g_itemsRef;
    g_template.pages = &g_pagesRef;
    g_template.symbols = NameSymbolTable();
    g_template.valueNames = NameValueNameTable();
    g_template.bitNames = NameBitFieldTable();
    g_template.messages = NameMessageTable();
    g_template.model = const_cast<ModelRecord*>(&kRecord);
    g_template.devmode = &g_zeroDevmode;
    g_template.work = &g_zeroWork;
  });
  return &g_template;
}

const ModelListEntry* CtxFindModelEntry(DrvContext* ctx, const WCHAR* driverName) {
  if (!ctx || !ctx->model || !driverName) return nullptr;
  const TableRef* list = ctx->model->m[kMdlModelList - 1].list;
  const auto* rows = TableRows<const ModelListEntry>(list);
  for (int i = 0; rows && i < list->count; ++i)
    if (rows[i].name && std::u16string_view(rows[i].name) == std::u16string_view(driverName)) return &rows[i];
  return nullptr;
}

const ModelListEntry* CtxModelEntryAt(DrvContext* ctx, int index) {
  if (index < 0 || index >= CtxModelEntryCount(ctx)) return nullptr;
  return &TableRows<const ModelListEntry>(ctx->model->m[kMdlModelList - 1].list)[index];
}

int CtxModelEntryCount(DrvContext* ctx) {
  if (!ctx || !ctx->model) return 0;
  const TableRef* list = ctx->model->m[kMdlModelList - 1].list;
  return list && list->rows ? list->count : 0;
}
