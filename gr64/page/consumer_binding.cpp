// The stream's consumer: the filter name list, the filter's interface, and
// the page and document calls made only through what is bound.
#include <cstring>

#include "page/output_consumers.h"
#include "page/page_control.h"
#include "pdev/gr_pdev.h"
#include "pdev/plugin_discovery.h"

namespace {

// GMEM_FIXED makes the returned handle the pointer itself, so it can be cast and used without
// locking. The zero fill supplies string terminators and null list slots.
void* Zeroed(size_t bytes) { return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes); }

char* Copy(const char* text) {
  const size_t n = std::strlen(text);
  auto* out = static_cast<char*>(Zeroed(n + 1));
  if (out) std::memcpy(out, text, n);
  return out;
}

// The module's export, looked up at each call: the module may be replaced
// between documents and the lookup is a hashed symbol search.
template <class F>
F ModuleEntry(const GrPdev* pdev, const char* name) {
  return pdev->stream.module ? reinterpret_cast<F>(GetProcAddress(pdev->stream.module, name)) : nullptr;
}

// With filterMode set but no interface bound, the page and document calls below reach neither the
// filter nor the DrvSpl exports.
bool FilterBound(const GrPdev* pdev) { return pdev->filterMode && pdev->filter; }

}  // namespace

// Lists the filters' paths in plugin order, then modulePath, then a null entry. Two filters give
// count 4: slots 0 and 1 hold filters, 2 the module, 3 stays null. BindConsumer loads slot 0, and
// the filter's Open gets the whole array. The caller owns the list.
GrFilterNameList* GrBuildFilterNameList(const PluginList* plugins, const char* modulePath) {
  if (!modulePath) return nullptr;
  uint32_t filters = 0;
  for (uint32_t i = 0; plugins && i < plugins->count; ++i)
    if (plugins->records[i] && plugins->records[i]->installPath) ++filters;
  auto* list = static_cast<GrFilterNameList*>(Zeroed(sizeof(GrFilterNameList)));
  if (!list) return nullptr;
  list->count = filters + 2;
  list->paths = static_cast<char**>(Zeroed(list->count * sizeof(char*)));
  if (!list->paths) {
    GlobalFree(list);
    return nullptr;
  }
  uint32_t at = 0;
  // Must skip exactly the records the counting loop skipped, or the paths would overrun the array.
  for (uint32_t i = 0; plugins && i < plugins->count; ++i) {
    const PluginRecord* r = plugins->records[i];
    if (!r || !r->installPath) continue;
    if (!(list->paths[at++] = Copy(r->installPath))) {
      PlugFreeIdList(list);
      return nullptr;
    }
  }
  if (!(list->paths[at] = Copy(modulePath))) {
    PlugFreeIdList(list);
    return nullptr;
  }
  return list;
}

// On 0 all three filter pointers are null, but the module stays loaded for the caller to free.
int GrBindFilterInterface(GrPdev* pdev) {
  pdev->filter = nullptr;
  pdev->filterGetter = nullptr;
  pdev->filterDisposer = nullptr;
  if (!pdev->stream.module) return 0;
  pdev->filterGetter = GetProcAddress(pdev->stream.module, "IZELTGetInterface");
  if (!pdev->filterGetter) return 0;
  pdev->filterDisposer = GetProcAddress(pdev->stream.module, "IZELTDisposeInterface");
  OutputFilterInterface* table = nullptr;
  if (!reinterpret_cast<PFN_IZELTGetInterface>(pdev->filterGetter)(kOutputFilterVersion, &table) || !table) {
    pdev->filterGetter = pdev->filterDisposer = nullptr;
    return 0;
  }
  pdev->filter = table;
  return 1;
}

void GrConsumerStartPage(GrPdev* pdev) {
  if (FilterBound(pdev)) {
    if (pdev->filter->StartPage) pdev->filter->StartPage(pdev->stream.job);
  } else if (!pdev->filterMode) {
    if (auto f = ModuleEntry<PFN_DrvSplJobCall>(pdev, "DrvSplStartPage")) f(pdev->stream.job);
  }
}

// Only a bound filter's EndPage can make this 0; a missing entry counts as success, and the
// DrvSplEndPage result is ignored.
int GrConsumerEndPage(GrPdev* pdev) {
  if (FilterBound(pdev)) return !pdev->filter->EndPage || pdev->filter->EndPage(pdev->stream.job) ? 1 : 0;
  if (!pdev->filterMode)
    if (auto f = ModuleEntry<PFN_DrvSplJobCall>(pdev, "DrvSplEndPage")) f(pdev->stream.job);
  return 1;
}

// The document ends before the job closes, and both come before the release, which unloads the
// code they call and clears the job handle.
void GrConsumerClose(GrPdev* pdev) {
  if (FilterBound(pdev)) {
    OutputFilterInterface* filter = pdev->filter;
    if (filter->EndDoc) filter->EndDoc(pdev->stream.job);
    if (filter->Close) filter->Close(pdev->stream.job);
  } else if (!pdev->filterMode) {
    if (auto f = ModuleEntry<PFN_DrvSplJobCall>(pdev, "DrvSplEndDoc")) f(pdev->stream.job);
    if (auto f = ModuleEntry<PFN_DrvSplJobCall>(pdev, "DrvSplClose")) f(pdev->stream.job);
  }
  GrConsumerRelease(pdev);
}

// Also undoes a document whose Open was refused. filterMode must still be set at that point, or
// the interface is not disposed.
void GrConsumerRelease(GrPdev* pdev) {
  // Disposed while the module is still loaded, because the disposer is one of its exports.
  if (FilterBound(pdev) && pdev->filterDisposer)
    reinterpret_cast<PFN_IZELTDisposeInterface>(pdev->filterDisposer)(pdev->filter);
  pdev->filter = nullptr;
  pdev->filterGetter = pdev->filterDisposer = nullptr;
  if (pdev->stream.module && FreeLibrary(pdev->stream.module)) pdev->stream.module = nullptr;
  pdev->stream.job = nullptr;
  pdev->stream.write = nullptr;
}
