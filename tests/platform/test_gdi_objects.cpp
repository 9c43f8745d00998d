// The objects the engine hands to drawing hooks, their services and the
// host's builders of them; colour-management handles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "test_root.h"
#include "zplat/gdi_host.h"
#include "zplat/icm.h"
#include "zplat/zplat.h"

namespace {

namespace gdi = zplat::gdi;
using gdi::fixPoint;

// Builds paths, clips, brushes, translations, transforms, line attributes, bitmaps and colour
// handles with the host's builders, then reads them through the services a drawing hook would
// call. Paths and clips are enumerated in two steps, a start call and then repeated bEnum calls
// whose return value says whether more follows. Brushes go further: a target surface leads to its
// device, whose hook realises the brush through a global log. Objects the host did not build, and
// surfaces with inconsistent fields, are passed in as well to pin down the refusals.
class GdiObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    zelt::test::useFreshRoot();
    zplat::faults::clear();
  }
};

struct Batch {
  FLONG flags;
  ULONG count;
};

// Restarts the enumeration, so it can be called on a path already read. The last batch arrives
// together with FALSE, which is why it is stored before the loop tests more; an empty path gives
// FALSE with count 0 and yields no batch.
std::vector<Batch> batchesOf(PATHOBJ* ppo) {
  std::vector<Batch> out;
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    if (pd.count || more) out.push_back(Batch{pd.flags, pd.count});
  } while (more);
  return out;
}

constexpr FLONG B = PD_BEGINSUBPATH, E = PD_ENDSUBPATH, C = PD_CLOSEFIGURE, Z = PD_BEZIERS;

TEST_F(GdiObjects, PathBatches) {
  // A closed triangle, then an open figure of a line and two Beziers, cut
  // into batches of the chosen size.
  auto build = [](ULONG size) {
    gdi::PathBuilder b(size);
    b.moveTo(fixPoint(0, 0)).lineTo(fixPoint(10, 0)).lineTo(fixPoint(10, 10)).close();
    b.moveTo(fixPoint(20, 20)).lineTo(fixPoint(30, 20));
    b.bezierTo(fixPoint(31, 21), fixPoint(32, 22), fixPoint(33, 23));
    b.bezierTo(fixPoint(34, 24), fixPoint(35, 25), fixPoint(36, 26));
    return b.create();
  };
  struct Case {
    ULONG size;
    std::vector<Batch> want;
  };
  // A batch holds lines or Beziers, not both, so the second figure splits after its line at any
  // size. Size 2 cuts the triangle's three points into 2 and 1, and a Bezier's three points stay
  // together even though they exceed it. The longest run is the 6 Bezier points, so size 6 cuts
  // nothing and matches size 0.
  const Case cases[] = {
      {0, {{B | E | C, 3}, {B, 2}, {Z | E, 6}}},
      {2, {{B, 2}, {E | C, 1}, {B, 2}, {Z, 3}, {Z | E, 3}}},
      {1, {{B, 2}, {E | C, 1}, {B, 2}, {Z, 3}, {Z | E, 3}}},  // a batch holds at least one segment
      {6, {{B | E | C, 3}, {B, 2}, {Z | E, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    gdi::PathPtr p = build(c.size);
    ASSERT_TRUE(p);
    // Two lines of the triangle, one line and two Beziers make 5; the edge drawn by close() is not
    // counted.
    EXPECT_EQ(p->cCurves, 5u);
    EXPECT_EQ(p->fl, static_cast<FLONG>(PO_BEZIERS | PO_ALL_INTEGERS));
    const std::vector<Batch> got = batchesOf(p.get());
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].flags, c.want[i].flags) << "batch " << i;
      EXPECT_EQ(got[i].count, c.want[i].count) << "batch " << i;
    }
  }
}

TEST_F(GdiObjects, PathPointsBoundsAndRestart) {
  gdi::PathBuilder b;
  b.moveTo(POINTFIX{-8, 5}).lineTo(POINTFIX{40, 3}).bezierTo(POINTFIX{1, 100}, POINTFIX{2, 2}, POINTFIX{3, 3});
  gdi::PathPtr p = b.create();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->fl, static_cast<FLONG>(PO_BEZIERS));  // not all on whole pixels
  RECTFX r;
  // The box covers control points too: the top 2 and the bottom 100 + 1 both come from Bezier
  // control points, not from ends of the curve.
  PATHOBJ_vGetBounds(p.get(), &r);
  EXPECT_EQ(r.xLeft, -8);
  EXPECT_EQ(r.yTop, 2);
  EXPECT_EQ(r.xRight, 41);  // bottom-right exclusive
  EXPECT_EQ(r.yBottom, 101);
  PATHDATA pd;
  PATHOBJ_vEnumStart(p.get());
  EXPECT_TRUE(PATHOBJ_bEnum(p.get(), &pd));
  ASSERT_EQ(pd.count, 2u);
  EXPECT_EQ(pd.pptfx[0].x, -8);
  EXPECT_EQ(pd.pptfx[1].x, 40);
  // FALSE means nothing follows, not that nothing was delivered: the three Bezier points come with
  // this call. A caller that stops before using pd loses them.
  EXPECT_FALSE(PATHOBJ_bEnum(p.get(), &pd));
  EXPECT_EQ(pd.count, 3u);
  EXPECT_EQ(pd.pptfx[2].y, 3);
  EXPECT_FALSE(PATHOBJ_bEnum(p.get(), &pd));  // past the end
  EXPECT_EQ(pd.count, 0u);
  PATHOBJ_vEnumStart(p.get());
  EXPECT_TRUE(PATHOBJ_bEnum(p.get(), &pd));
  EXPECT_EQ(pd.count, 2u);
}

TEST_F(GdiObjects, PathEmptyAndRaw) {
  gdi::PathPtr empty = gdi::PathBuilder().create();
  ASSERT_TRUE(empty);
  PATHDATA pd;
  EXPECT_FALSE(PATHOBJ_bEnum(empty.get(), &pd));
  EXPECT_EQ(pd.count, 0u);
  // Starts at ones so that the zeros below prove the service wrote the rectangle.
  RECTFX r{1, 1, 1, 1};
  PATHOBJ_vGetBounds(empty.get(), &r);
  EXPECT_EQ(r.xLeft, 0);
  EXPECT_EQ(r.xRight, 0);

  // Raw batches come back as given, for hostile paths.
  gdi::PathBuilder raw;
  // The builder neither repairs nor rejects these: the first batch begins no subpath, and two
  // points are not a whole Bezier.
  raw.rawBatch(0, {fixPoint(1, 1), fixPoint(2, 2)}).rawBatch(B | Z | E, {fixPoint(0, 0), fixPoint(1, 1)});
  gdi::PathPtr p = raw.create();
  const std::vector<Batch> got = batchesOf(p.get());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].flags, 0u);
  EXPECT_EQ(got[1].flags, B | Z | E);
  EXPECT_EQ(got[1].count, 2u);
}

TEST_F(GdiObjects, PathServicesRefuseStrangers) {
  // Has the public fields but was not made by the builder. The services must answer as for an
  // empty path, and overwrite the 7 in pd.count so that a caller does not walk a null point array.
  PATHOBJ stranger{0, 5};
  PATHDATA pd{7, 7, nullptr};
  EXPECT_FALSE(PATHOBJ_bEnum(&stranger, &pd));
  EXPECT_EQ(pd.count, 0u);
  RECTFX r{1, 2, 3, 4};
  PATHOBJ_vGetBounds(&stranger, &r);
  EXPECT_EQ(r.xRight, 0);
  // The object is on the stack, so freeing it would corrupt memory.
  EngDeletePath(&stranger);  // ignored
  EngDeletePath(nullptr);
  CLIPOBJ clip{};
  clip.iDComplexity = DC_COMPLEX;
  // 0xFFFFFFFF is the failure answer; 0 would read as a region without rectangles.
  EXPECT_EQ(CLIPOBJ_cEnumStart(&clip, TRUE, CT_RECTANGLES, CD_ANY, 0), 0xFFFFFFFFu);
  EXPECT_EQ(CLIPOBJ_ppoGetPath(&clip), nullptr);
  BRUSHOBJ brush{0xFFFFFFFF, nullptr, 0};
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&brush), nullptr);
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(&brush, 16), nullptr);
  XFORMOBJ xo{};
  EXPECT_EQ(XFORMOBJ_iGetXform(&xo, nullptr), static_cast<ULONG>(DDI_ERROR));
}

// Collects a clip's rectangles through a buffer that fits perCall of them, so a small perCall
// forces several bEnum calls. The order of the result is the order of enumeration, which the
// callers compare.
std::vector<RECTL> enumerate(CLIPOBJ* pco, ULONG dir, ULONG perCall) {
  std::vector<RECTL> out;
  CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, dir, 0);
  // The layout is a 4-byte count followed by 16-byte rectangles. For perCall 2 that is 4 + 32 + 3
  // = 39 bytes: the last 3 are too few for a third rectangle and must keep their 0xEE.
  std::vector<BYTE> buf(4 + 16 * perCall + 3, 0xEE);  // room for perCall, not one more
  BOOL more;
  do {
    more = CLIPOBJ_bEnum(pco, static_cast<ULONG>(buf.size()), reinterpret_cast<ULONG*>(buf.data()));
    ULONG c;
    // Copied out because a byte vector is not an array of ULONG or RECTL to read through a cast
    // pointer.
    std::memcpy(&c, buf.data(), 4);
    EXPECT_LE(c, perCall);
    for (ULONG i = 0; i < c; ++i) {
      RECTL r;
      std::memcpy(&r, buf.data() + 4 + 16 * i, sizeof r);
      out.push_back(r);
    }
    EXPECT_EQ(buf[4 + 16 * perCall], 0xEE) << "written past the caller's bytes";
  } while (more);
  return out;
}

// RECTL is a plain C struct without operator==, so the tests compare its fields here.
bool same(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(GdiObjects, ClipRegionEnumeration) {
  // Two overlapping rectangles and an empty one make three disjoint bands.
  gdi::ClipPtr clip = gdi::clipRects({{0, 0, 10, 10}, {5, 5, 20, 15}, {3, 3, 3, 9}}, 77);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(clip->iUniq, 77u);
  EXPECT_TRUE(same(clip->rclBounds, RECTL{0, 0, 20, 15}));
  // Rows 0 to 5 belong to the first rectangle alone, rows 5 to 10 to both (x 0 to 20), and rows 10
  // to 15 to the second alone. The third has zero width and adds nothing.
  const std::vector<RECTL> want = {{0, 0, 10, 5}, {0, 5, 20, 10}, {5, 10, 20, 15}};
  // The last argument caps the count, with 0 for no cap. A cap of 2 is below the 3 rectangles, so
  // the next call answers 0xFFFFFFFF instead of a count.
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip.get(), TRUE, CT_RECTANGLES, CD_ANY, 0), 3u);
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip.get(), TRUE, CT_RECTANGLES, CD_ANY, 2), 0xFFFFFFFFu);
  for (ULONG per : {1u, 2u, 5u}) {
    SCOPED_TRACE(per);
    const std::vector<RECTL> got = enumerate(clip.get(), CD_RIGHTDOWN, per);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(same(got[i], want[i])) << i;
  }
  // Upward order reverses the bands, so the lowest one, want[2], comes first.
  const std::vector<RECTL> up = enumerate(clip.get(), CD_RIGHTUP, 1);
  ASSERT_EQ(up.size(), 3u);
  EXPECT_TRUE(same(up[0], want[2]));
  // A buffer without room for one rectangle is left alone.
  CLIPOBJ_cEnumStart(clip.get(), TRUE, CT_RECTANGLES, CD_ANY, 0);
  // One byte less than the 4 + 16 that a count and one rectangle need. Not even the count is
  // written.
  BYTE small[19];
  std::memset(small, 0xEE, sizeof small);
  EXPECT_FALSE(CLIPOBJ_bEnum(clip.get(), sizeof small, reinterpret_cast<ULONG*>(small)));
  for (BYTE v : small) EXPECT_EQ(v, 0xEE);
}

TEST_F(GdiObjects, ClipKinds) {
  gdi::ClipPtr trivial = gdi::clipTrivial();
  EXPECT_EQ(trivial->iDComplexity, DC_TRIVIAL);
  EXPECT_EQ(trivial->iUniq, 0u);
  EXPECT_EQ(CLIPOBJ_cEnumStart(trivial.get(), TRUE, CT_RECTANGLES, CD_ANY, 0), 0u);
  EXPECT_EQ(CLIPOBJ_ppoGetPath(trivial.get()), nullptr);

  gdi::ClipPtr rect = gdi::clipRect({2, 3, 12, 8});
  EXPECT_EQ(rect->iDComplexity, DC_RECT);
  EXPECT_EQ(rect->iUniq, 0u);  // no identity
  const std::vector<RECTL> got = enumerate(rect.get(), CD_ANY, 4);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(same(got[0], RECTL{2, 3, 12, 8}));

  // Both this clip and the trivial one enumerate 0 rectangles, but here everything is clipped away
  // and there nothing is. Only iDComplexity tells them apart, so an empty region must stay
  // DC_COMPLEX.
  gdi::ClipPtr none = gdi::clipRects({}, 5);
  EXPECT_EQ(none->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(CLIPOBJ_cEnumStart(none.get(), TRUE, CT_RECTANGLES, CD_ANY, 0), 0u);
}

TEST_F(GdiObjects, ClipPathIsOneClosedFigurePerRectangle) {
  gdi::ClipPtr clip = gdi::clipRects({{0, 0, 4, 2}, {1, 2, 3, 5}}, 9);
  PATHOBJ* p = CLIPOBJ_ppoGetPath(clip.get());
  ASSERT_NE(p, nullptr);
  // Four lines for each of the two rectangles. The figure returns to its first corner explicitly,
  // hence 5 points in the batch as well as the close flag.
  EXPECT_EQ(p->cCurves, 8u);
  PATHOBJ_vEnumStart(p);
  PATHDATA pd;
  EXPECT_TRUE(PATHOBJ_bEnum(p, &pd));
  EXPECT_EQ(pd.flags, B | E | C);
  ASSERT_EQ(pd.count, 5u);
  const POINTFIX want[5] = {fixPoint(0, 0), fixPoint(4, 0), fixPoint(4, 2), fixPoint(0, 2), fixPoint(0, 0)};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pd.pptfx[i].x, want[i].x) << i;
    EXPECT_EQ(pd.pptfx[i].y, want[i].y) << i;
  }
  EXPECT_FALSE(PATHOBJ_bEnum(p, &pd));
  EXPECT_EQ(pd.pptfx[2].x, gdi::toFix(3));
  EXPECT_EQ(pd.pptfx[2].y, gdi::toFix(5));
  // The path handed out by CLIPOBJ_ppoGetPath is the caller's to delete; no PathPtr holds it.
  EngDeletePath(p);
}

// What the realise hook was last given, and what it should answer. It is global because the hook
// is a plain function with no argument for test data; assigning a fresh RealizeLog before a
// scenario restarts the count.
struct RealizeLog {
  int calls = 0;
  SURFOBJ* pattern = nullptr;
  XLATEOBJ* xlate = nullptr;
  ULONG hatch = 0;
  BOOL answer = TRUE;
};
RealizeLog g_realize;

// Stands in for a driver's realise hook: it logs its arguments first, so a refused call is counted
// too, then takes 64 bytes from the brush. The memory reaches the caller through the brush's
// pvRbrush, not through the return value.
BOOL WINAPI fakeRealize(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch) {
  ++g_realize.calls;
  g_realize.pattern = psoPattern;
  g_realize.xlate = pxlo;
  g_realize.hatch = iHatch;
  if (!g_realize.answer) return FALSE;
  void* p = BRUSHOBJ_pvAllocRbrush(pbo, 64);
  if (!p) return FALSE;
  std::memset(p, 0x5A, 64);
  return TRUE;
}

TEST_F(GdiObjects, BrushRealisedOncePerBrush) {
  g_realize = RealizeLog{};
  HDEV dev = gdi::createDevice();
  gdi::DeviceHooks hooks;
  hooks.realizeBrush = fakeRealize;
  ASSERT_TRUE(gdi::setDeviceHooks(dev, hooks));
  gdi::Bitmap target({BMF_24BPP, 8, 8});
  // This link lets a brush find its hook: the target surface names the device, and the device
  // holds realizeBrush. Without it setBrushTarget would have to be given a hook directly, as the
  // failing brush below is.
  ASSERT_TRUE(EngAssociateSurface(target.handle(), dev, 0));

  gdi::BrushPtr hatch = gdi::hatchBrush(HS_CROSS, 0x0000FF, 0xFFFFFF, BR_HOST_ICM);
  // 0xFFFFFFFF marks a brush that is not one solid colour, which sends a driver to
  // BRUSHOBJ_pvGetRbrush.
  EXPECT_EQ(hatch->iSolidColor, 0xFFFFFFFFu);
  EXPECT_EQ(hatch->flColorType, static_cast<FLONG>(BR_HOST_ICM));
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(hatch.get()), nullptr);  // no target yet: nobody realises
  gdi::BrushPtr hatch2 = gdi::hatchBrush(HS_CROSS, 0x0000FF, 0xFFFFFF);
  ASSERT_TRUE(gdi::setBrushTarget(hatch2.get(), target.so()));
  void* rb = BRUSHOBJ_pvGetRbrush(hatch2.get());
  ASSERT_NE(rb, nullptr);
  // The second request returns the pointer kept in pvRbrush, so the hook's count stays at 1.
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(hatch2.get()), rb);
  EXPECT_EQ(hatch2->pvRbrush, rb);
  EXPECT_EQ(g_realize.calls, 1);
  EXPECT_EQ(gdi::brushRealizeCalls(hatch2.get()), 1);
  EXPECT_EQ(g_realize.hatch, static_cast<ULONG>(HS_CROSS));
  ASSERT_NE(g_realize.pattern, nullptr);
  EXPECT_EQ(g_realize.pattern->sizlBitmap.cx, 8);
  EXPECT_EQ(gdi::getPixel(g_realize.pattern, 4, 0), 1u);  // the cross's column
  EXPECT_EQ(gdi::getPixel(g_realize.pattern, 0, 4), 1u);  // and its row
  EXPECT_EQ(gdi::getPixel(g_realize.pattern, 0, 0), 0u);
  ASSERT_NE(g_realize.xlate, nullptr);
  // Pattern pixels are indexes, not colours: the 1 bits of the cross go through the translation to
  // the foreground and the 0 bits to the background.
  EXPECT_EQ(XLATEOBJ_iXlate(g_realize.xlate, 1), 0x0000FFu);  // fore
  EXPECT_EQ(XLATEOBJ_iXlate(g_realize.xlate, 0), 0xFFFFFFu);  // back

  // A failed realisation is not asked again.
  g_realize = RealizeLog{};
  g_realize.answer = FALSE;
  gdi::BrushPtr odd = gdi::hatchBrush(HS_DDI_MAX + 2, 0, 0xFFFFFF);
  gdi::setBrushTarget(odd.get(), target.so(), fakeRealize);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(odd.get()), nullptr);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(odd.get()), nullptr);
  EXPECT_EQ(g_realize.calls, 1);
  EXPECT_EQ(g_realize.pattern, nullptr);  // no pattern surface past the hatch styles

  // Pattern brushes hand over the caller's pattern and translation.
  g_realize = RealizeLog{};
  gdi::Bitmap pat({BMF_8BPP, 8, 8});
  gdi::XlatePtr x = gdi::xlateTable({0x112233, 0x445566});
  gdi::BrushPtr pattern = gdi::patternBrush(pat.so(), x.get());
  gdi::setBrushTarget(pattern.get(), target.so());
  EXPECT_NE(BRUSHOBJ_pvGetRbrush(pattern.get()), nullptr);
  // The same pointers arrive, not copies, so the pattern surface and the translation must outlive
  // the brush's realisation.
  EXPECT_EQ(g_realize.pattern, pat.so());
  EXPECT_EQ(g_realize.xlate, x.get());
  // A value from HS_DDI_MAX up tells the hook that this is not one of the standard hatches and
  // that the pattern surface counts.
  EXPECT_GE(g_realize.hatch, static_cast<ULONG>(HS_DDI_MAX));

  // Solid brushes carry their colour and need no realisation.
  gdi::BrushPtr solid = gdi::solidBrush(0x123456);
  gdi::setBrushTarget(solid.get(), target.so());
  // Null here is no failure: a solid brush is drawn from its colour, so callers must look at that
  // before treating null as an error.
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(solid.get()), nullptr);
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(solid.get()), 0x123456u);
  gdi::deleteDevice(dev);
}

TEST_F(GdiObjects, BrushMemoryFailsCleanly) {
  gdi::BrushPtr b = gdi::hatchBrush(HS_HORIZONTAL, 0, 1);
  // Fails one allocation only. The brush must keep a null pvRbrush after it, and the same request
  // must then succeed.
  zplat::faults::arm("alloc");
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(b.get(), 32), nullptr);
  EXPECT_EQ(b->pvRbrush, nullptr);
  void* p = BRUSHOBJ_pvAllocRbrush(b.get(), 32);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(b->pvRbrush, p);
}

TEST_F(GdiObjects, Translations) {
  gdi::XlatePtr t = gdi::xlateTable({10, 20, 30}, XO_HOST_ICM);
  EXPECT_EQ(t->flXlate, static_cast<FLONG>(XO_TABLE | XO_HOST_ICM));
  EXPECT_EQ(t->cEntries, 3u);
  EXPECT_EQ(XLATEOBJ_iXlate(t.get(), 2), 30u);
  EXPECT_EQ(XLATEOBJ_iXlate(t.get(), 3), 0u);  // past cEntries
  // The bound is the public cEntries read at the time of the call, not the table's length: index 1
  // would still find 20 in the table but now gives 0.
  t->cEntries = 1;
  EXPECT_EQ(XLATEOBJ_iXlate(t.get(), 1), 0u);
  gdi::XlatePtr none = gdi::xlateTrivial();
  EXPECT_EQ(none->flXlate, static_cast<FLONG>(XO_TRIVIAL));
  EXPECT_EQ(none->pulXlate, nullptr);
  // A trivial translation and a null one both return the index unchanged, whereas an index past a
  // table's end gives 0.
  EXPECT_EQ(XLATEOBJ_iXlate(none.get(), 0x123456), 0x123456u);
  EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 7), 7u);
}

TEST_F(GdiObjects, TransformKinds) {
  struct Case {
    XFORML m;
    ULONG kind;
  };
  // The most general part decides the kind: a scale with an offset is still GX_SCALE, and a single
  // nonzero off-diagonal entry, as in the last case, makes GX_GENERAL.
  const Case cases[] = {
      {{1, 0, 0, 1, 0, 0}, GX_IDENTITY},
      {{1, 0, 0, 1, 5, -2}, GX_OFFSET},
      {{2, 0, 0, 3, 0, 0}, GX_SCALE},
      {{2, 0, 0, 2, 7, 0}, GX_SCALE},
      {{0.7071f, 0.7071f, -0.7071f, 0.7071f, 0, 0}, GX_GENERAL},
      {{1, 0.5f, 0, 1, 0, 0}, GX_GENERAL},
  };
  for (const Case& c : cases) {
    gdi::XformPtr x = gdi::xform(c.m);
    XFORML got{};
    EXPECT_EQ(XFORMOBJ_iGetXform(x.get(), &got), c.kind);
    EXPECT_EQ(got.eM11, c.m.eM11);
    EXPECT_EQ(got.eM21, c.m.eM21);
    EXPECT_EQ(got.eDx, c.m.eDx);
    // A null matrix pointer is allowed for a caller that wants only the kind.
    EXPECT_EQ(XFORMOBJ_iGetXform(x.get(), nullptr), c.kind);
  }
}

TEST_F(GdiObjects, LineAttributes) {
  gdi::LineAttrs geo = gdi::geometricLine(2.5f, JOIN_MITER, ENDCAP_SQUARE, 4.0f, {3.0f, 1.5f});
  LINEATTRS* la = geo.get();
  // LA_STYLED was not passed in; it follows from the style array being non-empty.
  EXPECT_EQ(la->fl, static_cast<FLONG>(LA_GEOMETRIC | LA_STYLED));
  // Width and style entries are unions: geometric lines use the float member e, cosmetic ones the
  // integer member l. Reading the wrong member gives the bits of the other type.
  EXPECT_EQ(la->elWidth.e, 2.5f);
  EXPECT_EQ(la->iJoin, static_cast<ULONG>(JOIN_MITER));
  EXPECT_EQ(la->iEndCap, static_cast<ULONG>(ENDCAP_SQUARE));
  ASSERT_EQ(la->cstyle, 2u);
  EXPECT_EQ(la->pstyle[1].e, 1.5f);
  // pstyle is a raw pointer, so it must still lead to the style entries once the holder has moved.
  // From here on only moved is read.
  gdi::LineAttrs moved = std::move(geo);
  EXPECT_EQ(moved.get()->pstyle[0].e, 3.0f);

  gdi::LineAttrs cos = gdi::cosmeticLine({3, 1}, LA_STARTGAP);
  EXPECT_EQ(cos.get()->fl, static_cast<FLONG>(LA_STARTGAP | LA_STYLED));
  EXPECT_EQ(cos.get()->elWidth.l, 1);
  EXPECT_EQ(cos.get()->pstyle[0].l, 3);
  EXPECT_EQ(gdi::cosmeticLine().get()->pstyle, nullptr);
}

TEST_F(GdiObjects, BitmapsOfEveryFormat) {
  struct Case {
    ULONG format;
    ULONG value;
  };
  const Case cases[] = {{BMF_1BPP, 1}, {BMF_4BPP, 0xA}, {BMF_8BPP, 0xC3}, {BMF_16BPP, 0x7C1F},
                        {BMF_24BPP, 0x123456}, {BMF_32BPP, 0x00ABCDEF}};
  for (const Case& c : cases) {
    for (bool topDown : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.format << (topDown ? " top-down" : " bottom-up"));
      // One stride serves all depths: the widest row, 13 pixels at 32 bpp, takes 52 of the 64
      // bytes.
      gdi::Bitmap bm({c.format, 13, 3, topDown, 64});
      ASSERT_TRUE(bm.ok());
      EXPECT_EQ(bm.so()->lDelta, topDown ? 64 : -64);
      // Pixel 11 shares its byte with pixel 10 at 1 and 4 bpp, so the neighbour check below
      // catches a write that disturbs the rest of the byte.
      ASSERT_TRUE(gdi::setPixel(bm.so(), 11, 2, c.value));
      EXPECT_EQ(gdi::getPixel(bm.so(), 11, 2), c.value);
      EXPECT_EQ(gdi::getPixel(bm.so(), 10, 2), 0u);
      EXPECT_EQ(gdi::getPixel(bm.so(), 11, 1), 0u);
      EXPECT_FALSE(gdi::setPixel(bm.so(), 13, 0, c.value));
      EXPECT_FALSE(gdi::setPixel(bm.so(), 0, -1, c.value));
      // Row 2 lies 2 x lDelta from pvScan0.
      const BYTE* row2 = static_cast<const BYTE*>(bm.so()->pvScan0) + 2 * bm.so()->lDelta;
      bool any = false;
      for (int i = 0; i < 64 && !any; ++i) any = row2[i] != 0;
      EXPECT_TRUE(any);
    }
  }
}

TEST_F(GdiObjects, SurfacesThatDoNotHoldTogether) {
  gdi::Bitmap bm({BMF_24BPP, 10, 4, true});
  SURFOBJ* so = bm.so();
  EXPECT_TRUE(gdi::surfaceUsable(so));
  // The cases below spoil the surface in one respect at a time and restore it from this copy, so a
  // refusal can be put down to that change alone.
  const SURFOBJ keep = *so;
  so->lDelta = 29;  // below the row's 30 bytes
  EXPECT_FALSE(gdi::surfaceUsable(so));
  *so = keep;
  so->lDelta = -so->lDelta;  // top row first, rows upward: before the bits
  EXPECT_FALSE(gdi::surfaceUsable(so));
  *so = keep;
  // Points just past the last byte, so not even the first row lies inside the bits.
  so->pvScan0 = static_cast<BYTE*>(so->pvBits) + so->cjBits;
  EXPECT_FALSE(gdi::surfaceUsable(so));
  *so = keep;
  so->pvScan0 = static_cast<BYTE*>(so->pvBits) - 1;
  EXPECT_FALSE(gdi::surfaceUsable(so));
  *so = keep;
  // The last row needs its 30 bytes but not its padding: 3 x 32 + 30 = 126 would do, and 125 does
  // not.
  so->cjBits = 3 * 32 + 29;  // one byte short of the last row
  EXPECT_FALSE(gdi::surfaceUsable(so));
  *so = keep;
  so->sizlBitmap.cy = -4;
  EXPECT_FALSE(gdi::surfaceUsable(so));
  *so = keep;
  // Run-length rows have no fixed length, so a pixel cannot be found from lDelta; setPixel refuses
  // the format too.
  so->iBitmapFormat = BMF_8RLE;
  EXPECT_FALSE(gdi::surfaceUsable(so));
  EXPECT_FALSE(gdi::setPixel(so, 0, 0, 1));
  *so = keep;
  EXPECT_TRUE(gdi::surfaceUsable(so));
}

TEST_F(GdiObjects, ColourProfilesAndTransforms) {
  std::vector<BYTE> icc = gdi::minimalIccProfile();
  PROFILE prof{PROFILE_MEMBUFFER, icc.data(), static_cast<DWORD>(icc.size())};
  HPROFILE h = OpenColorProfileW(&prof, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, nullptr);
  gdi::ProfileInfo pi;
  ASSERT_TRUE(gdi::profileInfo(h, &pi));
  EXPECT_EQ(pi.access, static_cast<DWORD>(PROFILE_READ));
  EXPECT_EQ(pi.share, static_cast<DWORD>(FILE_SHARE_READ));
  EXPECT_EQ(pi.bytes, icc);
  LOGCOLORSPACEW lcs{};
  lcs.lcsSignature = 0x50534F43;
  HTRANSFORM t = CreateColorTransformW(&lcs, h, nullptr, BEST_MODE);
  ASSERT_NE(t, nullptr);
  gdi::TransformInfo ti;
  ASSERT_TRUE(gdi::transformInfo(t, &ti));
  EXPECT_EQ(ti.dest, h);
  EXPECT_EQ(ti.flags, static_cast<DWORD>(BEST_MODE));
  EXPECT_EQ(ti.colorSpace.lcsSignature, 0x50534F43u);
  EXPECT_EQ(gdi::liveTransforms(), 1u);
  // The transform goes before the profile it names as destination. Deleting it again must fail
  // with an error code and not touch freed memory.
  EXPECT_TRUE(DeleteColorTransform(t));
  EXPECT_FALSE(DeleteColorTransform(t));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseColorProfile(h));
  EXPECT_FALSE(CloseColorProfile(h));
  EXPECT_EQ(gdi::liveProfiles(), 0u);

  // Refusals: not a profile, no profile, a closed destination, no memory.
  std::vector<BYTE> junk(200, 0);
  // Long enough for the 128-byte ICC header, so the refusal rests on the content and not on the
  // length.
  PROFILE bad{PROFILE_MEMBUFFER, junk.data(), 200};
  EXPECT_EQ(OpenColorProfileW(&bad, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PROFILE));
  // The data is a good profile, but the stated 100 bytes end inside its header.
  PROFILE shortOne{PROFILE_MEMBUFFER, icc.data(), 100};
  EXPECT_EQ(OpenColorProfileW(&shortOne, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING), nullptr);
  EXPECT_EQ(OpenColorProfileW(nullptr, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // h was closed above, so a stale destination must be recognised and refused.
  EXPECT_EQ(CreateColorTransformW(&lcs, h, nullptr, BEST_MODE), nullptr);
  zplat::faults::arm("alloc");
  // The same prof opened successfully at the start, so the armed allocation is the only reason
  // left to fail.
  EXPECT_EQ(OpenColorProfileW(&prof, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(gdi::liveProfiles(), 0u);
}

}  // namespace
