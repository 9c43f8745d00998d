// The tab control ("SysTabControl32") and the tree view ("SysTreeView32").
// Tabs sit side by side along the top, each as wide as its text needs (6
// pixels a character and 12 of margin, ours); a click on one asks the parent
// with TCN_SELCHANGING and, unless it answers TRUE, selects the tab and
// tells TCN_SELCHANGE (doc). TCM_SETCURSEL notifies nobody (doc). The tree
// keeps its items for TVM_GETNEXTITEM and TVM_GETITEMW to read out; it draws
// nothing.
#include <algorithm>
#include <map>
#include <memory>

#include "ui_internal.h"

namespace zplat::uisys {
namespace {

using Lock = zplat::uisys::UiGuard;

struct Tab {
  std::u16string text;
  LPARAM param = 0;
  int image = -1;
  DWORD state = 0;
};

struct Tabs {
  std::vector<Tab> tabs;
  int cursel = -1;
};

std::map<HWND, Tabs>& tabsTable() {
  static std::map<HWND, Tabs> m;
  return m;
}

LONG tabWidth(const Tab& t) { return static_cast<LONG>(t.text.size()) * 6 + 12; }

LRESULT notifyCode(HWND h, UINT code) {
  HWND parent = GetParent(h);
  if (!parent) return 0;
  NMHDR hdr{h, static_cast<UINT_PTR>(GetDlgCtrlID(h)), code};
  return SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

void userSelect(HWND h, int index) {
  {
    Lock lk(lock());
    Tabs& t = tabsTable()[h];
    if (index < 0 || index >= static_cast<int>(t.tabs.size()) || index == t.cursel) return;
  }
  if (notifyCode(h, TCN_SELCHANGING)) return;  // the parent keeps the current tab
  {
    Lock lk(lock());
    Tabs& t = tabsTable()[h];
    if (index >= static_cast<int>(t.tabs.size())) return;
    t.cursel = index;
    if (Window* w = find(h)) w->invalid = true;
  }
  notifyCode(h, TCN_SELCHANGE);
}

void copyText(const std::u16string& text, LPWSTR buffer, int capacity) {
  if (!buffer || capacity <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
}

}  // namespace

LRESULT CALLBACK tabControlProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case TCM_INSERTITEMW:
    case TCM_SETITEMW: {
      auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      if (!item) return -1;
      Lock lk(lock());
      Tabs& t = tabsTable()[h];
      int n = static_cast<int>(t.tabs.size());
      auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
      Tab tab;
      if (msg == TCM_SETITEMW) {
        if (index < 0 || index >= n) return FALSE;
        tab = t.tabs[index];
      }
      if ((item->mask & TCIF_TEXT) && item->pszText) tab.text = item->pszText;
      if (item->mask & TCIF_PARAM) tab.param = item->lParam;
      if (item->mask & TCIF_IMAGE) tab.image = item->iImage;
      if (item->mask & TCIF_STATE) tab.state = (tab.state & ~item->dwStateMask) | (item->dwState & item->dwStateMask);
      if (msg == TCM_SETITEMW) {
        t.tabs[index] = tab;
        return TRUE;
      }
      if (index < 0) return -1;
      index = std::min(index, n);  // past the end: appended (doc)
      t.tabs.insert(t.tabs.begin() + index, tab);
      if (t.cursel < 0)
        t.cursel = 0;  // the first tab is selected as it comes (observed)
      else if (t.cursel >= index && n > 0)
        ++t.cursel;
      return index;
    }
    case TCM_GETITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lParam);
      Lock lk(lock());
      Tabs& t = tabsTable()[h];
      auto index = static_cast<INT_PTR>(wParam);
      if (!item || index < 0 || index >= static_cast<INT_PTR>(t.tabs.size())) return FALSE;
      const Tab& tab = t.tabs[index];
      if (item->mask & TCIF_TEXT) copyText(tab.text, item->pszText, item->cchTextMax);
      if (item->mask & TCIF_PARAM) item->lParam = tab.param;
      if (item->mask & TCIF_IMAGE) item->iImage = tab.image;
      if (item->mask & TCIF_STATE) item->dwState = tab.state & item->dwStateMask;
      return TRUE;
    }
    case TCM_GETITEMCOUNT: {
      Lock lk(lock());
      return static_cast<LRESULT>(tabsTable()[h].tabs.size());
    }
    case TCM_DELETEITEM: {
      Lock lk(lock());
      Tabs& t = tabsTable()[h];
      auto index = static_cast<INT_PTR>(wParam);
      if (index < 0 || index >= static_cast<INT_PTR>(t.tabs.size())) return FALSE;
      t.tabs.erase(t.tabs.begin() + index);
      if (t.cursel == index)
        t.cursel = -1;
      else if (t.cursel > index)
        --t.cursel;
      return TRUE;
    }
    case TCM_DELETEALLITEMS: {
      Lock lk(lock());
      tabsTable()[h] = Tabs{};
      return TRUE;
    }
    case TCM_GETCURSEL: {
      Lock lk(lock());
      return tabsTable()[h].cursel;
    }
    case TCM_SETCURSEL: {
      Lock lk(lock());
      Tabs& t = tabsTable()[h];
      auto index = static_cast<INT_PTR>(wParam);
      if (index < 0 || index >= static_cast<INT_PTR>(t.tabs.size())) return -1;
      int old = t.cursel;
      t.cursel = static_cast<int>(index);
      return old;
    }
    case WM_LBUTTONDOWN: {
      if (!IsWindowEnabled(h)) return 0;
      LONG x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
      int hit = -1;
      {
        Lock lk(lock());
        Tabs& t = tabsTable()[h];
        LONG left = 0;
        for (size_t i = 0; i < t.tabs.size() && hit < 0 && y >= 0 && y < 20; ++i) {
          LONG right = left + tabWidth(t.tabs[i]);
          if (x >= left && x < right) hit = static_cast<int>(i);
          left = right;
        }
      }
      userSelect(h, hit);
      return 0;
    }
    case WM_KEYDOWN: {
      int cur;
      {
        Lock lk(lock());
        cur = tabsTable()[h].cursel;
      }
      if (wParam == VK_RIGHT) userSelect(h, cur + 1);
      if (wParam == VK_LEFT) userSelect(h, cur - 1);
      return 0;
    }
    case WM_NCDESTROY: {
      Lock lk(lock());
      tabsTable().erase(h);
      break;
    }
    default: break;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

namespace {

struct TreeNode {
  std::u16string text;
  LPARAM param = 0;
  UINT state = 0;
  int image = 0, selectedImage = 0;
  TreeNode* parent = nullptr;
  std::vector<std::unique_ptr<TreeNode>> children;
};

struct Tree {
  TreeNode root;
  size_t count = 0;
  TreeNode* caret = nullptr;
};

std::map<HWND, std::unique_ptr<Tree>>& trees() {
  static std::map<HWND, std::unique_ptr<Tree>> m;
  return m;
}

Tree& treeOf(HWND h) {
  auto& t = trees()[h];
  if (!t) t = std::make_unique<Tree>();
  return *t;
}

HTREEITEM handleOf(TreeNode* n) { return reinterpret_cast<HTREEITEM>(n); }

// A handle is trusted only when it names a live item of this tree: a stale
// or made-up handle is refused, never followed.
TreeNode* resolve(TreeNode& from, HTREEITEM item) {
  for (auto& c : from.children) {
    if (handleOf(c.get()) == item) return c.get();
    if (TreeNode* n = resolve(*c, item)) return n;
  }
  return nullptr;
}

size_t countOf(const TreeNode& n) {
  size_t k = n.children.size();
  for (const auto& c : n.children) k += countOf(*c);
  return k;
}

bool contains(const TreeNode& n, const TreeNode* target) {
  for (const auto& c : n.children)
    if (c.get() == target || contains(*c, target)) return true;
  return false;
}

size_t indexIn(const TreeNode& parent, const TreeNode* child) {
  for (size_t i = 0; i < parent.children.size(); ++i)
    if (parent.children[i].get() == child) return i;
  return parent.children.size();
}

}  // namespace

LRESULT CALLBACK treeViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case TVM_INSERTITEMW: {
      auto* ins = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
      if (!ins) return 0;
      Lock lk(lock());
      Tree& t = treeOf(h);
      TreeNode* parent = !ins->hParent || ins->hParent == TVI_ROOT ? &t.root : resolve(t.root, ins->hParent);
      if (!parent) return 0;
      auto node = std::make_unique<TreeNode>();
      node->parent = parent;
      const TVITEMW& it = ins->item;
      if ((it.mask & TVIF_TEXT) && it.pszText) node->text = it.pszText;
      if (it.mask & TVIF_PARAM) node->param = it.lParam;
      if (it.mask & TVIF_STATE) node->state = it.state & it.stateMask;
      if (it.mask & TVIF_IMAGE) node->image = it.iImage;
      if (it.mask & TVIF_SELECTEDIMAGE) node->selectedImage = it.iSelectedImage;
      size_t at = parent->children.size();
      if (ins->hInsertAfter == TVI_FIRST) {
        at = 0;
      } else if (ins->hInsertAfter == TVI_SORT) {
        at = 0;
        while (at < parent->children.size() && parent->children[at]->text <= node->text) ++at;
      } else if (ins->hInsertAfter != TVI_LAST && ins->hInsertAfter) {
        TreeNode* after = resolve(*parent, ins->hInsertAfter);
        if (after && after->parent == parent) at = indexIn(*parent, after) + 1;
      }
      TreeNode* raw = node.get();
      parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
      ++t.count;
      if (Window* w = find(h)) w->invalid = true;
      return reinterpret_cast<LRESULT>(handleOf(raw));
    }
    case TVM_DELETEITEM: {
      Lock lk(lock());
      Tree& t = treeOf(h);
      auto item = reinterpret_cast<HTREEITEM>(lParam);
      if (item == TVI_ROOT || !item) {
        t.root.children.clear();
        t.count = 0;
        t.caret = nullptr;
        return TRUE;
      }
      TreeNode* n = resolve(t.root, item);
      if (!n) return FALSE;
      if (t.caret == n || contains(*n, t.caret)) t.caret = nullptr;
      t.count -= 1 + countOf(*n);
      TreeNode* parent = n->parent;
      parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(indexIn(*parent, n)));
      return TRUE;
    }
    case TVM_GETCOUNT: {
      Lock lk(lock());
      return static_cast<LRESULT>(treeOf(h).count);
    }
    case TVM_GETNEXTITEM: {
      Lock lk(lock());
      Tree& t = treeOf(h);
      auto item = reinterpret_cast<HTREEITEM>(lParam);
      if (wParam == TVGN_ROOT) return t.root.children.empty() ? 0 : reinterpret_cast<LRESULT>(handleOf(t.root.children[0].get()));
      if (wParam == TVGN_CARET) return reinterpret_cast<LRESULT>(t.caret ? handleOf(t.caret) : nullptr);
      TreeNode* n = item == TVI_ROOT ? &t.root : resolve(t.root, item);
      if (!n) return 0;
      TreeNode* r = nullptr;
      switch (wParam) {
        case TVGN_CHILD: r = n->children.empty() ? nullptr : n->children[0].get(); break;
        case TVGN_PARENT: r = n->parent == &t.root ? nullptr : n->parent; break;
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
          if (!n->parent) break;
          size_t i = indexIn(*n->parent, n);
          if (wParam == TVGN_NEXT && i + 1 < n->parent->children.size()) r = n->parent->children[i + 1].get();
          if (wParam == TVGN_PREVIOUS && i > 0) r = n->parent->children[i - 1].get();
          break;
        }
        default: break;
      }
      return reinterpret_cast<LRESULT>(r ? handleOf(r) : nullptr);
    }
    case TVM_GETITEMW:
    case TVM_SETITEMW: {
      auto* it = reinterpret_cast<TVITEMW*>(lParam);
      if (!it) return FALSE;
      Lock lk(lock());
      TreeNode* n = resolve(treeOf(h).root, it->hItem);
      if (!n) return FALSE;
      if (msg == TVM_SETITEMW) {
        if ((it->mask & TVIF_TEXT) && it->pszText) n->text = it->pszText;
        if (it->mask & TVIF_PARAM) n->param = it->lParam;
        if (it->mask & TVIF_STATE) n->state = (n->state & ~it->stateMask) | (it->state & it->stateMask);
        return TRUE;
      }
      if (it->mask & TVIF_TEXT) copyText(n->text, it->pszText, it->cchTextMax);
      if (it->mask & TVIF_PARAM) it->lParam = n->param;
      if (it->mask & TVIF_STATE) it->state = n->state & it->stateMask;
      if (it->mask & TVIF_IMAGE) it->iImage = n->image;
      if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->selectedImage;
      if (it->mask & TVIF_CHILDREN) it->cChildren = n->children.empty() ? 0 : 1;
      return TRUE;
    }
    case WM_NCDESTROY: {
      Lock lk(lock());
      trees().erase(h);
      break;
    }
    default: break;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace zplat::uisys
