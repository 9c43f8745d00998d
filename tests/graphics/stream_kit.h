// A stream on a device of its own, with a recording writer: what the stream
// tests and the stream fuzz target share.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "pdev/gr_pdev.h"
#include "pdev/gr_pool.h"
#include "stream/le_bytes.h"
#include "stream/gr_stream.h"
#include "stream/stream_bare_device.h"

namespace zelt::test {

// Every write call the stream made, and what it answers.
struct WriteRecorder {
  std::vector<uint8_t> bytes;      // all bytes accepted, in order
  std::vector<uint32_t> calls;     // the count of each call
  int failAtCall = -1;             // this call (0-based) fails ...
  DWORD shortBy = 0;               // ... reporting this many bytes fewer (0: returns FALSE)
};

inline BOOL WINAPI RecordWrite(HANDLE job, LPVOID bytes, DWORD count, LPDWORD written) {
  auto* rec = static_cast<WriteRecorder*>(job);
  int call = static_cast<int>(rec->calls.size());
  rec->calls.push_back(count);
  if (call == rec->failAtCall) {
    if (rec->shortBy == 0) return FALSE;
    *written = count - rec->shortBy;
    return TRUE;
  }
  const auto* p = static_cast<const uint8_t*>(bytes);
  rec->bytes.insert(rec->bytes.end(), p, p + count);
  *written = count;
  return TRUE;
}

// A device with its pool and stream, the stream bound to `recorder`. The
// stream is large (the embedded block), so the kit lives on the heap.
struct StreamKit {
  GrPool* pool = nullptr;
  GrPdev* device = nullptr;
  GrOutputStream* stream = nullptr;
  WriteRecorder recorder;

  explicit StreamKit(const GrStreamDeviceFacts& facts = {}) {
    pool = GrPoolCreate();
    device = GrPendingDeviceCreate(pool);
    GrPendingDeviceSetFacts(device, &facts);
    stream = static_cast<GrOutputStream*>(GrPoolAlloc(pool, sizeof(GrOutputStream)));
    std::memset(stream, 0, sizeof(GrOutputStream));
    stream->owner = device;
    GrResetCommandBuffer(stream);
    bind();
  }
  ~StreamKit() { GrPoolDestroy(pool); }
  StreamKit(const StreamKit&) = delete;
  StreamKit& operator=(const StreamKit&) = delete;

  void bind() {
    stream->module = reinterpret_cast<HMODULE>(this);  // any handle: the writer is bound
    stream->job = &recorder;
    stream->write = RecordWrite;
  }
  bool outputFailed() const { return (GrPendingDeviceFlags(device) & 0x8) != 0; }
  void setFacts(const GrStreamDeviceFacts& facts) { GrPendingDeviceSetFacts(device, &facts); }
  // Bytes used in the current block.
  uint64_t usedInCurrent() const {
    return uint64_t(stream->current->position - reinterpret_cast<BYTE*>(stream->current + 1));
  }
};

// A record as the device buffered it.
struct BufferedRecord {
  uint8_t op;
  std::vector<uint8_t> bytes;
  uint8_t flags() const { return bytes[2]; }
  uint32_t u32(size_t at) const { return GrGet32(bytes.data() + at); }
  uint16_t u16(size_t at) const { return GrGet16(bytes.data() + at); }
  int32_t i32(size_t at) const { return GrGetI32(bytes.data() + at); }
};

// The records a device buffered since the last call, every block of the
// chain; the buffer is emptied.
inline std::vector<BufferedRecord> TakeBufferedRecords(GrPdev* pdev) {
  std::vector<BufferedRecord> out;
  for (GrCommandBlock* b = pdev->stream.head; b; b = b->next) {
    const BYTE* p = reinterpret_cast<const BYTE*>(b + 1);
    while (p < b->position) {
      uint32_t len = GrGet32(p + 4);
      out.push_back({p[0], std::vector<uint8_t>(p, p + len)});
      p += len;
    }
  }
  GrFreeExtraBlocks(&pdev->stream);
  GrResetCommandBuffer(&pdev->stream);
  return out;
}

}  // namespace zelt::test
