// The record of drawing (zplat/paint_host.h): a ring of the latest notes,
// the owner-drawn item being drawn on this thread, and the resource numbers
// of loaded bitmaps.
#include "paint_record.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zplat::paint {
namespace {

// A leaf lock: taken with the drawing lock held or not, never holding
// another while held.
std::mutex& recordLock() {
  static auto* m = new std::mutex;  // never destroyed: drawing may run at exit
  return *m;
}

// The latest records, oldest at `next` once full: every paint of the
// process adds to it, and a host that never reads it must not grow for ever.
struct Ring {
  std::vector<PaintRecord> slots;
  size_t next = 0;
  unsigned passes = 0;
  void add(PaintRecord&& r) {
    if (slots.size() < kPaintRecordsKept) {
      slots.push_back(std::move(r));
      return;
    }
    slots[next] = std::move(r);
    next = (next + 1) % kPaintRecordsKept;
  }
};
Ring& ring() {
  static auto* r = new Ring;
  return *r;
}
std::unordered_map<HGDIOBJ, int>& bitmapIds() {
  static auto* m = new std::unordered_map<HGDIOBJ, int>;
  return *m;
}

thread_local HWND t_control = nullptr;
thread_local int t_item = -1;
thread_local unsigned t_pass = 0;

void add(PaintRecord r) {
  r.control = t_control;
  r.item = t_item;
  r.pass = t_pass;
  std::lock_guard<std::mutex> lk(recordLock());
  ring().add(std::move(r));
}

bool wanted(HWND window) { return window || t_pass; }

}  // namespace

ItemDrawScope::ItemDrawScope(HWND control, int item) : savedControl_(t_control), savedItem_(t_item), savedPass_(t_pass) {
  unsigned pass;
  {
    std::lock_guard<std::mutex> lk(recordLock());
    pass = ++ring().passes;
    if (pass == 0) pass = ++ring().passes;  // 0 means "no pass"
  }
  t_control = control;
  t_item = item;
  t_pass = pass;
}

ItemDrawScope::~ItemDrawScope() {
  t_control = savedControl_;
  t_item = savedItem_;
  t_pass = savedPass_;
}

bool drawingItem() { return t_pass != 0; }

void noteText(HWND window, int x, int y, const RECT* rect, UINT options, std::u16string_view text, COLORREF textColour,
              COLORREF backColour) {
  if (!wanted(window)) return;
  PaintRecord r;
  r.kind = PaintRecord::Text;
  r.window = window;
  if (rect) r.rect = *rect;
  r.x = x;
  r.y = y;
  r.text.assign(text);
  r.options = options;
  r.textColour = textColour;
  r.backColour = backColour;
  add(std::move(r));
}

void noteFill(HWND window, const RECT& rect, COLORREF colour) {
  if (!wanted(window)) return;
  PaintRecord r;
  r.kind = PaintRecord::Fill;
  r.window = window;
  r.rect = rect;
  r.backColour = colour;
  add(std::move(r));
}

void noteFocus(HWND window, const RECT& rect) {
  if (!wanted(window)) return;
  PaintRecord r;
  r.kind = PaintRecord::Focus;
  r.window = window;
  r.rect = rect;
  add(std::move(r));
}

void noteBlit(HWND window, const RECT& rect) {
  if (!window) return;  // blits between memory DCs are the drawing's own steps
  PaintRecord r;
  r.kind = PaintRecord::Blit;
  r.window = window;
  r.rect = rect;
  add(std::move(r));
}

void noteBitmapId(HBITMAP bitmap, int id) {
  std::lock_guard<std::mutex> lk(recordLock());
  bitmapIds()[bitmap] = id;
}

void forgetBitmapId(HGDIOBJ bitmap) {
  std::lock_guard<std::mutex> lk(recordLock());
  bitmapIds().erase(bitmap);
}

void noteBitmapSelected(HWND window, HGDIOBJ bitmap) {
  int id;
  {
    std::lock_guard<std::mutex> lk(recordLock());
    auto it = bitmapIds().find(bitmap);
    if (it == bitmapIds().end()) return;
    id = it->second;
  }
  PaintRecord r;
  r.kind = PaintRecord::Bitmap;
  r.window = window;
  r.bitmapId = id;
  add(std::move(r));
}

std::vector<PaintRecord> paintRecords() {
  std::lock_guard<std::mutex> lk(recordLock());
  const Ring& g = ring();
  std::vector<PaintRecord> out;
  out.reserve(g.slots.size());
  for (size_t i = 0; i < g.slots.size(); ++i) out.push_back(g.slots[(g.next + i) % g.slots.size()]);
  return out;
}

void clearPaintRecords() {
  std::lock_guard<std::mutex> lk(recordLock());
  ring().slots.clear();
  ring().next = 0;
}

std::vector<DrawnItem> drawnItems(HWND control) {
  const std::vector<PaintRecord> all = paintRecords();
  // The latest pass of each item, then its records in order.
  std::unordered_map<int, unsigned> latest;
  for (const PaintRecord& r : all)
    if (r.control == control && r.item >= 0 && r.pass) latest[r.item] = r.pass;
  std::vector<DrawnItem> items;
  for (const auto& [item, pass] : latest) {
    DrawnItem d;
    d.item = item;
    for (const PaintRecord& r : all)
      if (r.pass == pass) d.records.push_back(r);
    std::vector<const PaintRecord*> texts;
    for (const PaintRecord& r : d.records) {
      if (r.kind == PaintRecord::Text && !r.text.empty()) texts.push_back(&r);
      if (r.kind == PaintRecord::Bitmap && std::find(d.bitmaps.begin(), d.bitmaps.end(), r.bitmapId) == d.bitmaps.end())
        d.bitmaps.push_back(r.bitmapId);
    }
    // Column order: by where each text starts.
    std::stable_sort(texts.begin(), texts.end(), [](const PaintRecord* a, const PaintRecord* b) { return a->x < b->x; });
    for (const PaintRecord* t : texts) d.texts.push_back(t->text);
    items.push_back(std::move(d));
  }
  std::sort(items.begin(), items.end(), [](const DrawnItem& a, const DrawnItem& b) { return a.item < b.item; });
  return items;
}

}  // namespace zplat::paint
