// The chapter dialog's add command (300) on a fuzzed page text, kind and
// starting table, on a fixture printer's context. Input: byte 0 the kind
// (low two bits), byte 1 the limit, byte 2 the number of starting entries,
// then two bytes per starting page, then the page text as UTF-16 units.
//
// Oracle: a reference reading of the page text (the pages it names, or
// that it is refused); a refusal leaves the table, the count and the
// use-tray settings byte for byte; a success leaves an ascending table
// without repeated first pages, within the limit, holding every old entry's
// page and every page the text named.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "features/fm_chapters.h"
#include "fixture_queue.h"
#include "fm_dialog_hooks.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

int answerOk(const zplat::MessageBoxRequest&, void* shown) {
  ++*static_cast<int*>(shown);
  return IDOK;
}

// The pages a text names, or false when the grammar refuses it.
bool referencePages(const std::u16string& text, bool keepRanges, std::set<int>* pages) {
  if (text.empty()) return true;
  for (char16_t c : text)
    if (!((c >= u'0' && c <= u'9') || c == u',' || c == u'-')) return false;
  std::vector<std::u16string> elements;
  size_t at = 0;
  while (true) {
    const size_t comma = text.find(u',', at);
    elements.push_back(text.substr(at, comma == std::u16string::npos ? std::u16string::npos : comma - at));
    if (comma == std::u16string::npos) break;
    at = comma + 1;
    if (at == text.size()) break;
  }
  auto number = [](const std::u16string& s, long* v) {
    // Leading zeros are part of a decimal number: "0012120" is page 12120.
    if (s.empty()) return false;
    *v = 0;
    for (char16_t c : s) *v = std::min<long>(*v * 10 + (c - u'0'), 1000000);
    return *v >= 1 && *v <= 30000;
  };
  for (const std::u16string& e : elements) {
    if (e.empty()) return false;
    const size_t dash = e.find(u'-');
    long a = 0, b = 0;
    if (dash == std::u16string::npos) {
      if (!number(e, &a)) return false;
      pages->insert(static_cast<int>(a));
      continue;
    }
    if (e.find(u'-', dash + 1) != std::u16string::npos) return false;
    if (!number(e.substr(0, dash), &a) || !number(e.substr(dash + 1), &b)) return false;
    if (a > b) std::swap(a, b);
    if (keepRanges) pages->insert(static_cast<int>(a));
    else
      for (long p = a; p <= b; ++p) pages->insert(static_cast<int>(p));
  }
  return true;
}

std::string snapshot(DrvContext* ctx) {
  std::string s(reinterpret_cast<const char*>(FmChapTable(ctx)), sizeof(ChapterEntry) * kChapterCapacity);
  for (WORD id = 1016; id <= 1038; ++id) s += std::to_string(ItemGetRaw(ctx, id, nullptr)) + ",";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DrvContext* ctx = [] {
    HANDLE printer = zelt::test::fixturePrinterOnce();
    DrvContext* c = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    if (!c) std::abort();
    zelt::test::setChapterDialogCommands(FmChapUiDialogCommands());
    return c;
  }();
  static int shown = 0;
  zplat::setMessageBoxResponder(answerOk, &shown);
  if (size < 3) return 0;
  const int kind = data[0] & 3;
  const int limit = data[1];
  size_t at = 3;
  const int starting = std::min<int>(data[2], limit);
  ItemSetRaw(ctx, kChapItemMax, static_cast<uint64_t>(limit));
  ItemSetRaw(ctx, kChapItemTrayMax, 8);
  ItemSetRaw(ctx, kChapItemKind, static_cast<uint64_t>(kind));
  ChapterEntry* table = FmChapTable(ctx);
  if (!table) std::abort();
  std::memset(table, 0, sizeof(ChapterEntry) * kChapterCapacity);
  // A starting table as the module keeps one: ascending, no repeats.
  std::set<int> old;
  for (int i = 0; i < starting && at + 2 <= size; ++i, at += 2) old.insert(1 + (data[at] | data[at + 1] << 8) % 30000);
  int n = 0;
  for (int page : old) {
    table[n].page = static_cast<int16_t>(page);
    table[n].kind = 0;
    table[n].tray = 2;
    ++n;
  }
  ItemSetRaw(ctx, kChapItemNum, static_cast<uint64_t>(n));
  std::u16string text;
  for (; at + 2 <= size && text.size() < 600; at += 2) text.push_back(static_cast<char16_t>(data[at] | data[at + 1] << 8));
  if (text.find(u'\0') != std::u16string::npos) text.resize(text.find(u'\0'));
  ItemSetText(ctx, ItemFind(ctx, kChapItemPage), text.c_str());
  // The command reads at most 512 units of what the setting kept.
  WCHAR kept[513] = {};
  ItemGetTextN(ctx, ItemFind(ctx, kChapItemPage), kept, 513);
  const std::u16string read(kept);

  const std::string before = snapshot(ctx);
  shown = 0;
  CtxDispatchCommand(ctx, 300);
  std::set<int> named;
  const bool parses = referencePages(read, kind == 3, &named);
  if (shown) {
    // Refused: nothing changed.
    if (snapshot(ctx) != before) std::abort();
    return 0;
  }
  if (!parses && !read.empty()) std::abort();
  const int count = static_cast<int16_t>(ItemGetRaw(ctx, kChapItemNum, nullptr));
  if (count < 0 || count > limit) std::abort();
  std::set<int> now;
  for (int i = 0; i < count; ++i) {
    if (table[i].page < 1 || table[i].page > 30000) std::abort();
    if (i > 0 && table[i].page <= table[i - 1].page) std::abort();
    now.insert(table[i].page);
  }
  for (int page : old)
    if (!now.count(page)) std::abort();
  for (int page : named)
    if (!now.count(page)) std::abort();
  return 0;
}
