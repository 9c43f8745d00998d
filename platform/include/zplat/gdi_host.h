// The host side of the GDI engine: what tests, benchmarks and zeltctl use
// to drive a graphics driver as the engine would (load it, enable a device
// and its surface, run a page band by band) and to look at the engine's
// objects. Driver code never includes this header.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zplat/font_host.h"
#include "zplat/host.h"
#include "zplat/icm.h"
#include "zplat/winddi.h"

namespace zplat::gdi {

// ---- Engine objects ----------------------------------------------------------
// An engine device (HDEV), as the engine makes one before DrvEnablePDEV.
ZPLAT_CXX_API HDEV createDevice();
// Pairs a device with the driver's PDEV, as DrvCompletePDEV announces it;
// EngAssociateSurface then gives the device's surfaces this dhpdev.
ZPLAT_CXX_API bool pairDevice(HDEV hdev, DHPDEV dhpdev);
ZPLAT_CXX_API void deleteDevice(HDEV hdev);

struct SurfaceInfo {
  SURFOBJ so{};
  bool banding = false;     // EngMarkBandingSurface was called
  FLONG hooks = 0;          // from EngAssociateSurface
  unsigned locks = 0;       // EngLockSurface calls not yet unlocked
  bool engineBits = false;  // the engine allocated the bits
};
// False for a handle the engine does not hold.
ZPLAT_CXX_API bool surfaceInfo(HSURF hsurf, SurfaceInfo* out);

struct PaletteInfo {
  ULONG mode = 0;
  std::vector<ULONG> colors;  // PAL_INDEXED entries
};
ZPLAT_CXX_API bool paletteInfo(HPALETTE hpal, PaletteInfo* out);

// Objects alive in the process: a test compares them before and after.
ZPLAT_CXX_API size_t liveSurfaces();
ZPLAT_CXX_API size_t livePalettes();

// ---- Images for the bands ------------------------------------------------------
// A page image the simulator copies into each band: rows top first, `stride`
// bytes apart, in the band's format (1 or 24 bits per pixel).
struct PageImage {
  LONG width = 0;
  LONG height = 0;
  int bitsPerPixel = 24;
  LONG stride = 0;
  std::vector<BYTE> bits;
};

// Copies the rows of `image` that the band at `origin` covers into the band
// (rows outside the image stay as the driver left them). Bytes per row are
// the smaller of the image's and the band's.
ZPLAT_CXX_API void fillBandFromImage(const PageImage& image, SURFOBJ* band, POINTL origin);

// ---- What the engine knows of a device's driver ------------------------------------
// The hooks the engine itself calls on a device surface (a fill becomes a
// DrvBitBlt with a complex clip, a halftoned stretch a DrvCopyBits) and to
// realise brushes. The simulator registers them after DrvEnablePDEV.
struct DeviceHooks {
  PFN_DrvBitBlt bitBlt = nullptr;
  PFN_DrvCopyBits copyBits = nullptr;
  PFN_DrvRealizeBrush realizeBrush = nullptr;
};
ZPLAT_CXX_API bool setDeviceHooks(HDEV hdev, const DeviceHooks& hooks);
// GDIINFO's ulHTPatternSize for the device: the cell of the engine's HALFTONE
// dither on the device's bitmaps (HT_PATSIZE_DEFAULT until set).
ZPLAT_CXX_API bool setDeviceHalftone(HDEV hdev, ULONG ulHTPatternSize);
// The side of the dither cell of a pattern-size code: 2, 2, 4, 4 ... 16, 16
// for the codes 0-15; any other code gives the default's.
ZPLAT_CXX_API int halftoneCellSide(ULONG ulHTPatternSize);

// ---- Builders of the objects a hook is handed ----------------------------------------
// Each returns an owning pointer (NULL when memory fails at the "alloc" fault
// point); the engine knows the object until it is destroyed.
struct ObjectDeleter {
  ZPLAT_CXX_API void operator()(PATHOBJ* p) const;
  ZPLAT_CXX_API void operator()(CLIPOBJ* p) const;
  ZPLAT_CXX_API void operator()(BRUSHOBJ* p) const;
  ZPLAT_CXX_API void operator()(XLATEOBJ* p) const;
  ZPLAT_CXX_API void operator()(XFORMOBJ* p) const;
};
using PathPtr = std::unique_ptr<PATHOBJ, ObjectDeleter>;
using ClipPtr = std::unique_ptr<CLIPOBJ, ObjectDeleter>;
using BrushPtr = std::unique_ptr<BRUSHOBJ, ObjectDeleter>;
using XlatePtr = std::unique_ptr<XLATEOBJ, ObjectDeleter>;
using XformPtr = std::unique_ptr<XFORMOBJ, ObjectDeleter>;

// Pixels to 28.4 fixed point.
constexpr FIX toFix(LONG pixels) { return static_cast<FIX>(static_cast<int64_t>(pixels) * 16); }
constexpr POINTFIX fixPoint(LONG x, LONG y) { return POINTFIX{toFix(x), toFix(y)}; }

// A path from drawing calls, enumerated in batches of at most `batchPoints`
// points (0: no limit; a batch always holds at least one segment, and a
// Bezier batch whole curves). A figure's first batch has PD_BEGINSUBPATH and
// its start point, its last PD_ENDSUBPATH (and PD_CLOSEFIGURE when closed);
// a change between lines and Beziers starts a batch. cCurves counts the line
// segments and Bezier curves; fl has PO_BEZIERS when there are curves and
// PO_ALL_INTEGERS when every point lies on a whole pixel.
class ZPLAT_CXX_API PathBuilder {
 public:
  explicit PathBuilder(ULONG batchPoints = 0) : batch_(batchPoints) {}
  // Ends an open figure and starts one at p.
  PathBuilder& moveTo(POINTFIX p);
  // A line; without a figure, one starts at (0, 0).
  PathBuilder& lineTo(POINTFIX p);
  PathBuilder& bezierTo(POINTFIX c1, POINTFIX c2, POINTFIX end);
  // Closes the figure; a later segment starts a figure at its start point.
  PathBuilder& close();
  // A batch exactly as given (flags and points unchecked), for paths no
  // drawing call makes: points before a PD_BEGINSUBPATH, a begin inside an
  // open figure, a Bezier count not a multiple of 3.
  PathBuilder& rawBatch(FLONG flags, const std::vector<POINTFIX>& points);
  PathPtr create() const;

 private:
  struct Item {
    bool raw = false;
    FLONG flags = 0;                 // raw batch: its flags
    std::vector<POINTFIX> points;    // raw: the points; figure: the start point, then segment points
    std::vector<BYTE> kinds;         // figure: per segment, 1 Bezier (3 points) or 0 line
    bool closed = false;
  };
  Item* openFigure();
  ULONG batch_;
  std::vector<Item> items_;
  bool open_ = false;
  POINTFIX lastStart_{0, 0};
};

// Clips. iUniq 0 gives the clip no identity. A rectangle list is made a
// region of disjoint rectangles in bands (empty rectangles dropped); its
// rclBounds is their union (an empty list: a complex clip of no area).
ZPLAT_CXX_API ClipPtr clipTrivial();
ZPLAT_CXX_API ClipPtr clipRect(const RECTL& rect, ULONG iUniq = 0);
ZPLAT_CXX_API ClipPtr clipRects(const std::vector<RECTL>& rects, ULONG iUniq = 0);
// The region's rectangles in band order (top to bottom, left to right); a
// DC_RECT clip gives its bounds, a trivial clip nothing.
ZPLAT_CXX_API std::vector<RECTL> clipRegion(CLIPOBJ* pco);

// Brushes. A solid brush carries its colour index for the target; hatch and
// pattern brushes have iSolidColor 0xFFFFFFFF. A hatch brush is realised
// with an 8 x 8 one-bit pattern of the style (index below HS_DDI_MAX; none
// for another index) and a two-entry XO_TABLE translation {back, fore}.
// A pattern brush keeps the caller's pattern surface and translation (they
// must outlive the brush).
ZPLAT_CXX_API BrushPtr solidBrush(ULONG color, FLONG flColorType = 0);
ZPLAT_CXX_API BrushPtr hatchBrush(ULONG iHatch, ULONG fore, ULONG back, FLONG flColorType = 0);
ZPLAT_CXX_API BrushPtr patternBrush(SURFOBJ* pattern, XLATEOBJ* pxlo, FLONG flColorType = 0);
// The surface a brush draws on, handed to DrvRealizeBrush; the realising
// hook is `realize` or, when NULL, the one registered for the surface's
// device (setDeviceHooks). The drawing calls below set it themselves.
ZPLAT_CXX_API bool setBrushTarget(BRUSHOBJ* pbo, SURFOBJ* target, PFN_DrvRealizeBrush realize = nullptr);
// How often DrvRealizeBrush was called for the brush (-1: not a brush).
ZPLAT_CXX_API int brushRealizeCalls(BRUSHOBJ* pbo);

// Colour translations: a table (XO_TABLE, pulXlate the entries, cEntries
// their count) or none (XO_TRIVIAL, no table); `flags` adds e.g. XO_HOST_ICM.
ZPLAT_CXX_API XlatePtr xlateTable(const std::vector<ULONG>& entries, FLONG flags = 0,
                                  USHORT iSrcType = PAL_INDEXED, USHORT iDstType = PAL_BGR);
ZPLAT_CXX_API XlatePtr xlateTrivial(FLONG flags = 0);

// A transform; its kind is worked out from the matrix: GX_IDENTITY, GX_OFFSET
// (only eDx, eDy), GX_SCALE (no eM12, eM21), else GX_GENERAL.
ZPLAT_CXX_API XformPtr xform(const XFORML& m);
ZPLAT_CXX_API XformPtr xformIdentity();

// Line attributes with their style array (moved, never copied, so that
// pstyle stays valid). Cosmetic: elWidth.l is 1 and the style entries are
// LONG; geometric: LA_GEOMETRIC, elWidth.e the width, entries FLOATL.
struct LineAttrs {
  LINEATTRS la{};
  std::vector<FLOAT_LONG> style;
  LineAttrs() = default;
  LineAttrs(LineAttrs&& o) noexcept : la(o.la), style(std::move(o.style)) { la.pstyle = style.empty() ? nullptr : style.data(); }
  LineAttrs& operator=(LineAttrs&& o) noexcept {
    la = o.la;
    style = std::move(o.style);
    la.pstyle = style.empty() ? nullptr : style.data();
    return *this;
  }
  LineAttrs(const LineAttrs&) = delete;
  LineAttrs& operator=(const LineAttrs&) = delete;
  LINEATTRS* get() { return &la; }
};
ZPLAT_CXX_API LineAttrs cosmeticLine(const std::vector<LONG>& style = {}, FLONG flags = 0);
ZPLAT_CXX_API LineAttrs geometricLine(FLOATL width, ULONG iJoin, ULONG iEndCap, FLOATL miterLimit = 10.0f,
                                      const std::vector<FLOATL>& style = {}, FLONG flags = 0);

// An engine bitmap (EngCreateBitmap) of any format, top-down or bottom-up,
// rows `stride` bytes apart (0: the row rounded up to 4 bytes), locked for
// its life. The SURFOBJ may be changed afterwards (lDelta, pvScan0, cjBits)
// to describe bits that do not hold together.
struct BitmapSpec {
  ULONG format = BMF_24BPP;
  LONG cx = 0;
  LONG cy = 0;
  bool topDown = true;
  LONG stride = 0;
};
class ZPLAT_CXX_API Bitmap {
 public:
  explicit Bitmap(const BitmapSpec& spec);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  bool ok() const { return so_ != nullptr; }
  SURFOBJ* so() const { return so_; }
  HSURF handle() const { return h_; }
  // Every pixel to `value`.
  void fill(ULONG value);

 private:
  HSURF h_ = nullptr;
  SURFOBJ* so_ = nullptr;
};
// A pixel as its format stores it: a palette index (1, 4, 8 bits), a
// 5-5-5 value (16 bits), 0x00RRGGBB with blue in the low byte (24, 32 bits).
// Outside the bitmap or on bits that do not hold together: 0 / false.
ZPLAT_CXX_API ULONG getPixel(const SURFOBJ* so, LONG x, LONG y);
ZPLAT_CXX_API bool setPixel(SURFOBJ* so, LONG x, LONG y, ULONG value);
// Whether the SURFOBJ describes bits the engine may read and write.
ZPLAT_CXX_API bool surfaceUsable(const SURFOBJ* so);

// ---- Drawing calls ----------------------------------------------------------------------
// Each calls the driver's hook when `hooks` names one for the call, else the
// engine's function, with the DDI's arguments; a brush is bound to the
// target first (setBrushTarget). With no hooks (NULL) the engine alone
// renders: the reference rendering of a page.
struct DrawHooks {
  PFN_DrvBitBlt bitBlt = nullptr;
  PFN_DrvStretchBlt stretchBlt = nullptr;
  PFN_DrvStretchBltROP stretchBltRop = nullptr;
  PFN_DrvCopyBits copyBits = nullptr;
  PFN_DrvFillPath fillPath = nullptr;
  PFN_DrvStrokePath strokePath = nullptr;
  PFN_DrvStrokeAndFillPath strokeAndFillPath = nullptr;
  PFN_DrvTextOut textOut = nullptr;
};
ZPLAT_CXX_API BOOL drawBitBlt(const DrawHooks* hooks, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                              CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                              BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
ZPLAT_CXX_API BOOL drawStretchBlt(const DrawHooks* hooks, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                  CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                                  RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
ZPLAT_CXX_API BOOL drawStretchBltROP(const DrawHooks* hooks, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                     CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                                     RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode,
                                     BRUSHOBJ* pbo, DWORD rop4);
ZPLAT_CXX_API BOOL drawCopyBits(const DrawHooks* hooks, SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco,
                                XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
ZPLAT_CXX_API BOOL drawFillPath(const DrawHooks* hooks, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                                POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
ZPLAT_CXX_API BOOL drawStrokePath(const DrawHooks* hooks, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                  BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
ZPLAT_CXX_API BOOL drawStrokeAndFillPath(const DrawHooks* hooks, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco,
                                         XFORMOBJ* pxo, BRUSHOBJ* pboStroke, LINEATTRS* plineattrs,
                                         BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);

// ---- Text ----------------------------------------------------------------------------------
// One text call, as an application's ExtTextOutW reaches the engine: a font
// realized for it, a string in that font, and the rectangles.
struct TextCall {
  // The font: a file a registered provider reads, or "synthetic".
  std::string fontFile = "synthetic";
  // The logical font of that file the host selects for the call, keeping
  // its realizations between calls (NULL: the file is opened for the call).
  std::shared_ptr<font::LogicalFont> font;
  double emPixels = 0;         // device pixels per em
  double escapement = 0;       // degrees, counter-clockwise
  bool mirror = false;         // mirrored left to right
  FLONG simulations = 0;       // FO_SIM_BOLD, FO_SIM_ITALIC
  bool raster = false;         // a raster font: no transform object
  std::u16string familyName;   // overrides of the face's names (empty: keep)
  std::u16string faceName;
  int fsType = -1;             // override of the embedding flags (-1: keep)
  int64_t iUniq = -1;          // -1: a fresh identity; 0: not to be cached
  // The string (text or glyph indexes, placement, direction, batches).
  font::StringSpec string;
  RECTL opaque{0, 0, 0, 0};    // filled in the opaque brush unless empty
  std::vector<RECTL> extra;    // drawn in the foreground brush (underlines)
};

// The call moved by (dx, dy): its string origin and rectangles.
ZPLAT_CXX_API TextCall movedText(const TextCall& call, LONG dx, LONG dy);

// Realizes the call's font and string and calls the driver's DrvTextOut
// when `hooks` names one, else EngTextOut; the brushes are bound to `pso`
// first. `opaque` may be NULL (no opaque rectangle). FALSE, with a reason
// in *error, when the font cannot be opened or the objects not made;
// otherwise what the hook answered.
ZPLAT_CXX_API BOOL drawText(const DrawHooks* hooks, SURFOBJ* pso, const TextCall& call, CLIPOBJ* pco,
                            BRUSHOBJ* fore, BRUSHOBJ* opaque, MIX mix, std::string* error = nullptr);

// A device context's text call (inside a page): foreground and opaque
// colours as the surface stores them, R2_COPYPEN over a transparent
// background (R2_NOP). On a device surface the
// call reaches the driver at once; on a banding surface it is kept and
// drawn into every band at EndPage, moved by the band's origin, as GDI
// plays a page into bands. FALSE with ERROR_INVALID_HANDLE for a handle
// that is no context, ERROR_INVALID_PARAMETER outside a page, or what the
// drawing answered.
ZPLAT_CXX_API BOOL dcDrawText(HDC hdc, const TextCall& call, ULONG foreColor = 0, ULONG opaqueColor = 0xFFFFFF,
                              std::string* error = nullptr);

// ---- Colour management records -------------------------------------------------------------
struct ProfileInfo {
  DWORD type = 0;
  DWORD access = 0;
  DWORD share = 0;
  DWORD creation = 0;
  std::vector<BYTE> bytes;  // a copy of the profile
};
struct TransformInfo {
  LOGCOLORSPACEW colorSpace{};
  HPROFILE dest = nullptr;
  HPROFILE target = nullptr;
  DWORD flags = 0;
};
ZPLAT_CXX_API bool profileInfo(HPROFILE h, ProfileInfo* out);
ZPLAT_CXX_API bool transformInfo(HTRANSFORM h, TransformInfo* out);
ZPLAT_CXX_API size_t liveProfiles();
ZPLAT_CXX_API size_t liveTransforms();
// The smallest bytes OpenColorProfileW takes as a profile: a 128-byte ICC
// header ("acsp" at 36) with no tags.
ZPLAT_CXX_API std::vector<BYTE> minimalIccProfile();

// ---- The simulator ---------------------------------------------------------------
// Drives one driver module through one device at a time, in the engine's
// order. Every step records a one-line reason in *error on failure. The
// destructor undoes whatever is still enabled, in reverse order.
class ZPLAT_CXX_API Simulator {
 public:
  Simulator();
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens the printer, reads its DriverPath (GetPrinterDriverW level 2),
  // loads it with LoadLibraryW and calls DrvEnableDriver with the given
  // engine version and DRVENABLEDATA size; binds the returned hooks by DDI
  // index (an index past INDEX_LAST or given twice fails the load).
  bool loadDriver(const std::u16string& printer, std::string* error,
                  ULONG engineVersion = DDI_DRIVER_VERSION_NT5_01_SP1,
                  ULONG enableDataSize = sizeof(DRVENABLEDATA));
  // The same for a module path, with an already open printer handle (or
  // NULL, then no device can be enabled).
  bool loadModule(const std::u16string& path, HANDLE printer, std::string* error,
                  ULONG engineVersion = DDI_DRIVER_VERSION_NT5_01_SP1,
                  ULONG enableDataSize = sizeof(DRVENABLEDATA));
  // What DrvEnableDriver answered (FALSE: the load failed with that error).
  BOOL enableDriverResult() const { return enableResult_; }
  const DRVENABLEDATA& enableData() const { return enableData_; }
  HMODULE module() const { return module_; }
  HANDLE printer() const { return printer_; }
  // The hook bound at a DDI index, or NULL.
  PFN hook(ULONG index) const { return index <= INDEX_LAST ? hooks_[index] : nullptr; }
  template <class F>
  F hookAs(ULONG index) const {
    return reinterpret_cast<F>(hook(index));
  }

  struct PdevRequest {
    bool withDevmode = false;
    std::string devmode;  // passed in a buffer of exactly its size
    ULONG gdiInfoSize = sizeof(GDIINFO);
    ULONG devInfoSize = sizeof(DEVINFO);
    ULONG patterns = 6;  // HS_DDI_MAX
    std::u16string deviceName;
  };
  // DrvEnablePDEV with caller-sized GDIINFO and DEVINFO buffers, then
  // DrvCompletePDEV with a fresh engine device.
  bool enablePdev(const PdevRequest& request, std::string* error);
  DHPDEV pdev() const { return pdev_; }
  HDEV device() const { return hdev_; }
  // The caller's buffers as the driver left them: each `size` bytes of the
  // request followed by 64 guard bytes of 0xCD.
  const std::vector<BYTE>& gdiInfoBuffer() const { return gdiBuf_; }
  const std::vector<BYTE>& devInfoBuffer() const { return devBuf_; }
  // The answers as records (bytes past the caller's size are 0).
  GDIINFO gdiInfo() const;
  DEVINFO devInfo() const;
  const std::vector<HSURF>& patterns() const { return patterns_; }

  // DrvEnableSurface; the surface stays locked for the pages.
  bool enableSurface(std::string* error);
  HSURF surface() const { return surface_; }
  SURFOBJ* surfaceObject() const { return so_; }
  // The drawing hooks the enabled surface asked for (EngAssociateSurface)
  // that the driver has; the drawing calls use the engine for the others.
  DrawHooks drawHooks() const;

  // One page: DrvStartPage; on a banding surface the band loop
  // (DrvStartBanding, then for each band `fill` at the band's origin and
  // DrvNextBand until the origin's x is -1: the driver ends the page
  // itself), else DrvSendPage.
  struct PageLog {
    int bands = 0;           // bands rendered
    int nextBandCalls = 0;   // DrvNextBand calls
    bool bandsStartedWhite = true;  // every band was all 0xFF before `fill`
    std::vector<POINTL> origins;
  };
  using BandFill = std::function<void(SURFOBJ* band, POINTL origin)>;
  bool runPage(const BandFill& fill, PageLog* log, std::string* error);
  // The two halves of runPage, as StartPage and EndPage make them:
  // DrvStartPage; then the band loop on a banding surface, else DrvSendPage.
  bool startPage(std::string* error);
  bool endPage(const BandFill& fill, PageLog* log, std::string* error);

  // DrvStartDoc(surface, docName (may be NULL), jobId) and
  // DrvEndDoc(surface, flags).
  bool startDoc(const std::u16string* docName, DWORD jobId, std::string* error);
  bool endDoc(FLONG flags, std::string* error);
  // DrvEscape on the surface with the caller's sizes and buffers; 0 without
  // a surface or a DrvEscape hook.
  ULONG escape(ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
  // A new device for `request` in GDI's order for a reset: DrvEnablePDEV and
  // DrvCompletePDEV of the new device, DrvResetPDEV(old, new), then, when
  // the old device had a surface, DrvDisableSurface(old), DrvDisablePDEV(old)
  // and DrvEnableSurface(new); without one DrvDisablePDEV(old). When the new
  // device cannot be enabled or DrvResetPDEV refuses, the old device stays
  // (a refused new device is disabled again) and false is returned.
  bool resetPdev(const PdevRequest& request, std::string* error);

  void disableSurface();
  void disablePdev();
  // Disables everything, calls DrvDisableDriver, frees the module and
  // closes the printer the simulator opened.
  void unload();

 private:
  bool bind(std::string* error, ULONG engineVersion, ULONG enableDataSize);

  HMODULE module_ = nullptr;
  HANDLE printer_ = nullptr;
  bool ownsPrinter_ = false;
  BOOL enableResult_ = FALSE;
  DRVENABLEDATA enableData_{};
  std::array<PFN, INDEX_LAST + 1> hooks_{};
  DHPDEV pdev_ = nullptr;
  HDEV hdev_ = nullptr;
  std::vector<BYTE> devmode_;
  std::vector<BYTE> gdiBuf_;
  std::vector<BYTE> devBuf_;
  ULONG gdiSize_ = 0;
  ULONG devSize_ = 0;
  std::vector<HSURF> patterns_;
  std::u16string deviceName_;
  HSURF surface_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

// ---- Device contexts, from the host's side ----------------------------------------
// What a tool that draws through a printer device context (zplat/wingdi.h)
// needs that an application would reach through the DC's drawing calls:
// the context's simulator (its surface and the hooks the engine calls), or
// NULL for a handle that is no live context.
ZPLAT_CXX_API Simulator* contextSimulator(HDC hdc);
// The fill each band of the context's next EndPage gets on a banding
// surface (GDI plays the page's drawing into every band); an empty function
// leaves the bands as the driver made them. False for no live context.
ZPLAT_CXX_API bool setContextBandFill(HDC hdc, Simulator::BandFill fill);

// The escapes an application sends through a context's ExtEscape, as the
// host keeps them once asked: the escape number, the input bytes (cjInput
// of them; none for a NULL input or a size of 0 or below) and the output
// size. Every call is kept whatever the driver answers.
struct SentEscape {
  int escape = 0;
  std::string input;
  int outputSize = 0;
};
// Starts keeping the context's escapes, dropping any kept before. False for
// no live context.
ZPLAT_CXX_API bool keepContextEscapes(HDC hdc);
// The escapes kept since, in the order they were sent (none for no live
// context or one not asked to keep them).
ZPLAT_CXX_API std::vector<SentEscape> contextEscapes(HDC hdc);

// ---- A recording writer ------------------------------------------------------------
// The write function of an output module: (job handle, bytes, count, out
// written) -> BOOL. Bind `write` with the writer's address as the job
// handle. It keeps every byte and each call's count; a test makes call n
// (0-based) write only `keep` bytes, or fail.
class RecordingWriter {
 public:
  static BOOL WINAPI write(HANDLE job, LPVOID bytes, DWORD count, LPDWORD written) {
    auto* self = static_cast<RecordingWriter*>(job);
    const int call = static_cast<int>(self->calls.size());
    self->calls.push_back(count);
    DWORD n = count;
    if (call == self->shortCall) n = self->shortKeep < count ? self->shortKeep : count;
    if (call == self->failCall) {
      if (written) *written = 0;
      return FALSE;
    }
    self->bytes.append(static_cast<const char*>(bytes), n);
    if (written) *written = n;
    return TRUE;
  }
  void shortAt(int call, DWORD keep) {
    shortCall = call;
    shortKeep = keep;
  }
  void failAt(int call) { failCall = call; }

  std::string bytes;
  std::vector<DWORD> calls;
  int shortCall = -1;
  DWORD shortKeep = 0;
  int failCall = -1;
};

}  // namespace zplat::gdi
