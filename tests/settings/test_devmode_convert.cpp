// Copies of DEVMODE records across public layouts and private sizes, the
// spooler's conversion modes, and reads of hostile records held in exactly
// the bytes they declare.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "item_context_kit.h"
#include "settings/devmode_buffer.h"
#include "settings/devmode_convert.h"
#include "settings/item.h"

namespace {

constexpr WORD kOurVersion = 0x0900;
constexpr BYTE kSrcPublic = 0xA1, kSrcPrivate = 0xB2, kDstPublic = 0x11, kDstPrivate = 0x22;

WORD get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
void put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void header(BYTE* p, WORD size, WORD spec, WORD version, WORD extra) {
  put16(p + 64, spec);
  put16(p + 66, version);
  put16(p + 68, size);
  put16(p + 70, extra);
}

// A caller's record in a block of exactly max(72, size + extra) bytes, so
// that the sanitizer sees any read past it. Its private part carries bases
// that would move items out of the buffer.
struct Record {
  size_t bytes;
  std::unique_ptr<BYTE[]> p;
  Record(WORD size, WORD spec, WORD version, WORD extra, size_t hold = 0) {
    bytes = hold ? hold : std::max<size_t>(kDmMinRecordBytes, size_t(size) + extra);
    p.reset(new BYTE[bytes]);
    std::memset(p.get(), kSrcPublic, bytes);
    if (size < bytes) std::memset(p.get() + size, kSrcPrivate, bytes - size);
    header(p.get(), size, spec, version, extra);
    for (size_t at : {141u, 143u, 145u})
      if (size + at + 2 <= bytes) put16(p.get() + size + at, 0x7777);
  }
  const DEVMODEW* dm() const { return reinterpret_cast<const DEVMODEW*>(p.get()); }
};

// The driver's buffer: 220/1016, driver version 0x0900, correct bases.
std::unique_ptr<DevmodeBuffer> freshBuffer() {
  auto dm = std::make_unique<DevmodeBuffer>();
  std::memset(dm->bytes, kDstPublic, kDmPublicSize);
  std::memset(dm->bytes + kDmPublicSize, kDstPrivate, kDmBufferSize - kDmPublicSize);
  header(dm->bytes, 220, 0x401, kOurVersion, 1016);
  put16(dm->bytes + 361, 0);
  put16(dm->bytes + 363, 1236);
  put16(dm->bytes + 365, 6500);
  return dm;
}
DEVMODEW* asDm(DevmodeBuffer* b) { return reinterpret_cast<DEVMODEW*>(b); }

void expectOwnHeader(const DevmodeBuffer* dm) {
  EXPECT_EQ(get16(dm->bytes + 64), 0x401);
  EXPECT_EQ(get16(dm->bytes + 66), kOurVersion);
  EXPECT_EQ(get16(dm->bytes + 68), 220);
  EXPECT_EQ(get16(dm->bytes + 70), 1016);
  EXPECT_EQ(get16(dm->bytes + 361), 0);
  EXPECT_EQ(get16(dm->bytes + 363), 1236);
  EXPECT_EQ(get16(dm->bytes + 365), 6500);
}

// Bytes [from, to) of the buffer all equal `v`, header fields and bases aside.
bool allEqual(const DevmodeBuffer* dm, size_t from, size_t to, BYTE v) {
  for (size_t i = from; i < to; ++i) {
    if (i >= 64 && i < 72) continue;
    if (i >= 361 && i < 367) continue;
    if (dm->bytes[i] != v) return false;
  }
  return true;
}

TEST(DmGetSpecVersion, SizeTable) {
  struct {
    WORD size, spec, want;
  } cases[] = {{188, 0x400, 0x320}, {212, 0x320, 0x400}, {220, 0x320, 0x401},
               {300, 0x320, 0x320}, {300, 0x500, 0x500}, {0, 0, 0}};
  for (auto& c : cases) {
    Record r(c.size, c.spec, 1, 0, 300);
    EXPECT_EQ(DmGetSpecVersion(r.dm()), c.want) << c.size;
  }
  EXPECT_EQ(DmGetSpecVersion(nullptr), 0);
}

// (source size, spec, driver version, extra) -> what the incoming copy takes.
TEST(DmCopyIncoming, PublicAndPrivateTable) {
  struct {
    WORD size, spec, version, extra;
    int result;
    bool privateTaken;
  } cases[] = {
      {220, 0x401, kOurVersion, 1016, 1236, true},
      {212, 0x400, kOurVersion, 1016, 1228, true},
      {188, 0x320, 0x350, 1016, 1204, true},    // 3.51: any driver version
      {188, 0x320, 0x350, 1100, 1204, true},    // a longer 3.51 part: its first 1016 bytes
      {300, 0x320, 0x350, 1016, 1236, true},    // odd size with 0x320: a 3.51 record
      {100, 0x320, 0x350, 2000, 1116, true},
      {188, 0x320, 0x350, 500, -1, false},      // a short 3.51 part is not mixed into ours
      {188, 0x320, 0x350, 0, -1, false},
      {220, 0x401, 0x0800, 1016, -1, false},    // another driver version
      {220, 0x401, kOurVersion, 0, -1, false},
      {220, 0x401, kOurVersion, 1200, -1, false},
      {212, 0x400, kOurVersion, 500, -1, false},
      {300, 0x401, kOurVersion, 1016, 1236, true},  // odd size, own spec: version rule
      {160, 0x300, kOurVersion, 1016, 1176, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << "/" << c.spec << "/" << c.version << "/" << c.extra);
    Record r(c.size, c.spec, c.version, c.extra);
    auto dm = freshBuffer();
    EXPECT_EQ(DmCopyIncoming(r.dm(), asDm(dm.get())), c.result);
    size_t pub = std::min<size_t>(c.size, 220);
    EXPECT_TRUE(allEqual(dm.get(), 0, pub, kSrcPublic));
    EXPECT_TRUE(allEqual(dm.get(), pub, 220, kDstPublic));
    EXPECT_TRUE(allEqual(dm.get(), 220, 1236, c.privateTaken ? kSrcPrivate : kDstPrivate));
    EXPECT_TRUE(allEqual(dm.get(), 1236, kDmBufferSize, kDstPrivate));
    expectOwnHeader(dm.get());
  }
}

TEST(DmCopyIncoming, BadRecordsChangeNothing) {
  auto dm = freshBuffer();
  auto before = *dm;
  Record tooSmall(60, 0x320, 0x350, 1016);
  EXPECT_EQ(DmCopyIncoming(tooSmall.dm(), asDm(dm.get())), -1);
  EXPECT_EQ(DmCopyIncoming(nullptr, asDm(dm.get())), -1);
  Record ok(220, 0x401, kOurVersion, 1016);
  EXPECT_EQ(DmCopyIncoming(ok.dm(), nullptr), -1);
  EXPECT_EQ(DmCopyIncomingN(ok.dm(), 71, asDm(dm.get())), -1);
  EXPECT_EQ(std::memcmp(&before, dm.get(), sizeof before), 0);
}

// The bounded form reads only what the caller's buffer holds: a private
// part cut short by it is not taken, a public part cut short is taken as
// far as it goes.
TEST(DmCopyIncomingN, ReadsWithinTheGivenBytes) {
  {
    Record r(220, 0x401, kOurVersion, 1016, 1000);
    auto dm = freshBuffer();
    EXPECT_EQ(DmCopyIncomingN(r.dm(), r.bytes, asDm(dm.get())), -1);
    EXPECT_TRUE(allEqual(dm.get(), 0, 220, kSrcPublic));
    EXPECT_TRUE(allEqual(dm.get(), 220, 1236, kDstPrivate));
  }
  {
    Record r(0xFFFF, 0x320, 0x350, 0xFFFF, 100);
    auto dm = freshBuffer();
    EXPECT_EQ(DmCopyIncomingN(r.dm(), r.bytes, asDm(dm.get())), -1);
    EXPECT_TRUE(allEqual(dm.get(), 0, 100, kSrcPublic));
    EXPECT_TRUE(allEqual(dm.get(), 100, 220, kDstPublic));
    expectOwnHeader(dm.get());
  }
  {
    Record r(188, 0x320, 0x350, 1016, 1204 + 50);  // a larger buffer than declared
    auto dm = freshBuffer();
    EXPECT_EQ(DmCopyIncomingN(r.dm(), r.bytes, asDm(dm.get())), 1204);
  }
}

// Records with odd declared sizes, each held in exactly its declared bytes
// (at least 72): every copy stays inside them.
TEST(DmCopy, OddDeclaredSizesReadOnlyTheirBytes) {
  struct {
    WORD size, spec, extra;
  } cases[] = {{0, 0x320, 0},      {1, 0x320, 0},       {0xFFFF, 0x320, 0}, {0xFFFF, 0x320, 1016},
               {220, 0x401, 0xFFFF}, {72, 0x320, 0},    {72, 0x320, 1016},  {73, 0x320, 147},
               {188, 0x320, 0xFFFF}, {212, 0x400, 1015}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << "/" << c.spec << "/" << c.extra);
    Record r(c.size, c.spec, kOurVersion, c.extra);
    auto dm = freshBuffer();
    DmCopyIncoming(r.dm(), asDm(dm.get()));
    expectOwnHeader(dm.get());
    DmCopyConvert(r.dm(), asDm(dm.get()));
    expectOwnHeader(dm.get());
    DmCopyIncomingN(r.dm(), r.bytes, asDm(dm.get()));
    DmCopyConvertN(r.dm(), r.bytes, asDm(dm.get()));
    expectOwnHeader(dm.get());
  }
}

TEST(DmCopyConvert, RefusesOtherLayoutsAndChangesNothing) {
  auto dm = freshBuffer();
  auto before = *dm;
  for (auto [size, spec] : {std::pair<WORD, WORD>{212, 0x400}, {212, 0x320}, {188, 0x400}, {300, 0x401}, {60, 0x320}}) {
    Record r(size, spec, kOurVersion, 1016);
    // A 212 record with spec 0x320 is still a 0x400 record by its size; a
    // 188 one is 3.51 whatever it says.
    int got = DmCopyConvert(r.dm(), asDm(dm.get()));
    if (size == 188) {
      EXPECT_EQ(got, 188 + 1016);
      dm = freshBuffer();
    } else {
      EXPECT_EQ(got, -1) << size << "/" << spec;
    }
  }
  EXPECT_EQ(std::memcmp(&before, dm.get(), sizeof before), 0);
  EXPECT_EQ(DmConvertCopy(nullptr, asDm(dm.get())), -1);
}

// The private part moves between layouts and sizes in both directions; the
// bases inside what was copied are rewritten whatever its length.
TEST(DmCopyConvert, PrivateSizesBothWays) {
  struct {
    WORD dstSize, dstSpec, dstExtra;
  } cases[] = {{220, 0x401, 1016}, {188, 0x320, 1016}, {220, 0x401, 500}, {220, 0x401, 146},
               {220, 0x401, 144},  {220, 0x401, 142},  {220, 0x401, 100}, {212, 0x400, 2000}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dstSize << "/" << c.dstExtra);
    auto w = freshBuffer();
    std::memcpy(w->bytes + 220, "ZELT", 4);
    std::memset(w->bytes + 361, 0x99, 6);  // bases the copy must not carry
    size_t total = size_t(c.dstSize) + c.dstExtra;
    std::unique_ptr<BYTE[]> out(new BYTE[total]);
    std::memset(out.get(), 0x33, total);
    header(out.get(), c.dstSize, c.dstSpec, 0x350, c.dstExtra);
    auto* o = reinterpret_cast<DEVMODEW*>(out.get());
    size_t pub = std::min<size_t>(c.dstSize, 220), priv = std::min<size_t>(c.dstExtra, 1016);
    EXPECT_EQ(DmCopyConvert(asDm(w.get()), o), int(pub + priv));
    EXPECT_EQ(get16(out.get() + 68), c.dstSize);
    EXPECT_EQ(get16(out.get() + 70), c.dstExtra);
    EXPECT_EQ(get16(out.get() + 66), 0x350);
    EXPECT_EQ(std::memcmp(out.get() + c.dstSize, "ZELT", 4), 0);
    // Every base byte the copy reached is the driver's, also when the copy
    // ends inside a base.
    const BYTE bases[6] = {0, 0, 0xD4, 0x04, 0x64, 0x19};
    for (size_t b = 0; b < 6 && 141 + b < priv; ++b) EXPECT_EQ(out[c.dstSize + 141 + b], bases[b]) << b;
    for (size_t i = c.dstSize + priv; i < total; ++i) ASSERT_EQ(out[i], 0x33) << i;
  }

  // The other way: a 3.51 record with a private part of 500 bytes carries
  // its own bases; they are not kept.
  Record r(188, 0x320, 0x350, 500);
  auto dm = freshBuffer();
  EXPECT_EQ(DmCopyConvert(r.dm(), asDm(dm.get())), 188 + 500);
  EXPECT_TRUE(allEqual(dm.get(), 220, 720, kSrcPrivate));
  EXPECT_TRUE(allEqual(dm.get(), 720, 1236, kDstPrivate));
  expectOwnHeader(dm.get());
}

// A 212-byte record: bytes 212-219 of the buffer stay, the private part
// moves from 212 to 220.
TEST(DmCopyIncoming, Spec400RecordMovesItsPrivatePart) {
  Record r(212, 0x400, kOurVersion, 1016);
  std::memcpy(r.p.get() + 212, "ZELT", 4);
  auto dm = freshBuffer();
  EXPECT_EQ(DmCopyIncoming(r.dm(), asDm(dm.get())), 1228);
  EXPECT_TRUE(allEqual(dm.get(), 212, 220, kDstPublic));
  EXPECT_EQ(std::memcmp(dm->bytes + 220, "ZELT", 4), 0);
  expectOwnHeader(dm.get());
}

class DmCopyOutgoingTest : public testing::Test {
 protected:
  zelt::test::ItemContext items;
  std::unique_ptr<DevmodeBuffer> w = freshBuffer();
  void SetUp() override { std::memcpy(w->bytes + 220, "ZELT", 4); }
};

TEST_F(DmCopyOutgoingTest, Forms) {
  // No reference: the working record as it is.
  {
    auto o = std::make_unique<DevmodeBuffer>();
    EXPECT_EQ(DmCopyOutgoing(asDm(w.get()), nullptr, asDm(o.get()), items.get()), 1);
    EXPECT_EQ(std::memcmp(o->bytes, w->bytes, 1236), 0);
    EXPECT_EQ(o->bytes[1236], 0);
  }
  struct {
    WORD refSize, refSpec, refExtra;
    int hidden3;
    WORD outSize, outSpec, outExtra, outVersion;
  } cases[] = {
      {212, 0x400, 1016, 0, 212, 0x400, 1016, kOurVersion},
      {188, 0x320, 0, 0, 188, 0x320, 0, 0x350},
      {220, 0x401, 0, 0, 220, 0x401, 0, 0x350},
      {220, 0x401, 0, 1, 220, 0x401, 1016, kOurVersion},
      {220, 0x401, 2000, 0, 220, 0x401, 1016, kOurVersion},
      {300, 0x320, 1016, 0, 220, 0x401, 1016, kOurVersion},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.refSize << "/" << c.refExtra << "/" << c.hidden3);
    ItemSetRaw(items.get(), 615, c.hidden3);
    Record ref(c.refSize, c.refSpec, 0x350, c.refExtra);
    size_t total = size_t(c.outSize) + c.outExtra;
    std::unique_ptr<BYTE[]> out(new BYTE[total]());
    EXPECT_EQ(DmCopyOutgoing(asDm(w.get()), ref.dm(), reinterpret_cast<DEVMODEW*>(out.get()), items.get()), 1);
    EXPECT_EQ(get16(out.get() + 68), c.outSize);
    EXPECT_EQ(get16(out.get() + 64), c.outSpec);
    EXPECT_EQ(get16(out.get() + 70), c.outExtra);
    EXPECT_EQ(get16(out.get() + 66), c.outVersion);
    if (c.outExtra) {
      EXPECT_EQ(std::memcmp(out.get() + c.outSize, "ZELT", 4), 0);
    }
  }
  Record ref(220, 0x401, 0x350, 1016);
  EXPECT_EQ(DmCopyOutgoing(asDm(w.get()), ref.dm(), nullptr, items.get()), -1);
}

TEST(DmConvertForSpooler, Modes) {
  Record in(220, 0x401, kOurVersion, 1016);
  std::memcpy(in.p.get() + 220, "ZELT", 4);
  DWORD size = 0;

  SetLastError(0);
  EXPECT_EQ(DmConvertForSpooler(u"P", in.dm(), nullptr, nullptr, CDM_CONVERT), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  // Mode 1: the output's own sizes, room checked.
  auto out = freshBuffer();
  size = 1000;
  SetLastError(0);
  EXPECT_EQ(DmConvertForSpooler(u"P", in.dm(), asDm(out.get()), &size, CDM_CONVERT), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  size = 1236;
  EXPECT_EQ(DmConvertForSpooler(u"P", in.dm(), asDm(out.get()), &size, CDM_CONVERT), 1);
  EXPECT_EQ(size, 1236u);
  size = 5000;
  SetLastError(0);
  EXPECT_EQ(DmConvertForSpooler(u"P", in.dm(), nullptr, &size, CDM_CONVERT), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  // Mode 2: the 3.51 form.
  size = 1000;
  SetLastError(0);
  EXPECT_EQ(DmConvertForSpooler(u"P", in.dm(), asDm(out.get()), &size, CDM_CONVERT351), 0);
  EXPECT_EQ(size, 1204u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  size = 1204;
  std::unique_ptr<BYTE[]> out351(new BYTE[1204]());
  auto* o = reinterpret_cast<DEVMODEW*>(out351.get());
  EXPECT_EQ(DmConvertForSpooler(u"P", in.dm(), o, &size, CDM_CONVERT351), 1);
  EXPECT_EQ(size, 1204u);
  EXPECT_EQ(get16(out351.get() + 64), 0x320);
  EXPECT_EQ(get16(out351.get() + 66), 0x350);
  EXPECT_EQ(get16(out351.get() + 68), 188);
  EXPECT_EQ(get16(out351.get() + 70), 1016);
  EXPECT_EQ(std::memcmp(out351.get() + 188, "ZELT", 4), 0);
  EXPECT_EQ(get16(out351.get() + 188 + 141), 0);
  EXPECT_EQ(get16(out351.get() + 188 + 143), 1236);
  EXPECT_EQ(get16(out351.get() + 188 + 145), 6500);
  size = 1204;
  SetLastError(0);
  EXPECT_EQ(DmConvertForSpooler(u"P", nullptr, o, &size, CDM_CONVERT351), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  // Mode 4: room checked, the record is the entry point's to write.
  size = 1235;
  EXPECT_EQ(DmConvertForSpooler(u"P", in.dm(), asDm(out.get()), &size, CDM_DRIVER_DEFAULT), 0);
  EXPECT_EQ(size, 1236u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  auto untouched = freshBuffer();
  size = 1236;
  EXPECT_EQ(DmConvertForSpooler(u"P", in.dm(), asDm(untouched.get()), &size, CDM_DRIVER_DEFAULT), 2);
  EXPECT_EQ(size, 1236u);
  auto fresh = freshBuffer();
  EXPECT_EQ(std::memcmp(untouched.get(), fresh.get(), sizeof(DevmodeBuffer)), 0);

  size = 77;
  EXPECT_EQ(DmConvertForSpooler(u"P", in.dm(), asDm(out.get()), &size, 3), 2);
  EXPECT_EQ(size, 77u);
}

}  // namespace
