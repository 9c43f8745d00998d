// A resource library of a test's own making ("ZRES", the platform's format:
// platform/src/zres.h): bitmaps and strings a test puts where the sample
// libraries hold something else, written into the test's root and loaded
// as a context's language library.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "features/res_libraries.h"
#include "settings/context.h"
#include "zplat/zplat.h"

namespace zelt::test {

class ResourceLibrary {
 public:
  // Bitmap `id` as a packed DIB (BITMAPINFOHEADER, table, rows).
  ResourceLibrary& bitmap(uint32_t id, std::string dib) {
    entries_[{2, id}] = std::move(dib);
    return *this;
  }
  // String `id` (strings live in blocks of 16, as Windows keeps them).
  ResourceLibrary& string(uint32_t id, const std::u16string& text) {
    strings_[id] = text;
    return *this;
  }
  // Writes the library to `path` (its folder must exist) and makes it the
  // context's language library in place of the one it had.
  void installAsLanguage(DrvContext* ctx, const WCHAR* path) {
    const std::string bytes = build();
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    ASSERT_TRUE(WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr));
    CloseHandle(f);
    ResFreeResourceDlls(ctx);
    ctx->langLibrary = LoadLibraryW(path);
    ASSERT_NE(ctx->langLibrary, nullptr);
  }

  static void put16(std::string& s, uint32_t v) { s.push_back(char(v & 0xFF)), s.push_back(char(v >> 8 & 0xFF)); }
  static void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i) & 0xFF));
  }

 private:
  std::string build() const {
    std::map<std::pair<uint16_t, uint32_t>, std::string> all = entries_;
    // RT_STRING (6): block (id >> 4) + 1 holds 16 counted strings.
    std::map<uint32_t, std::vector<std::u16string>> blocks;
    for (const auto& [id, text] : strings_) {
      auto& b = blocks[(id >> 4) + 1];
      b.resize(16);
      b[id & 15] = text;
    }
    for (const auto& [block, texts] : blocks) {
      std::string data;
      for (const auto& t : texts) {
        put16(data, static_cast<uint32_t>(t.size()));
        for (char16_t c : t) put16(data, c);
      }
      all[{6, block}] = data;
    }
    // Header, entries sorted by (type, id), then the data 4-byte aligned.
    std::string head = "ZRES", table, data;
    put16(head, 1);
    put16(head, 0);
    put32(head, static_cast<uint32_t>(all.size()));
    const uint32_t start = static_cast<uint32_t>(16 + 20 * all.size());
    for (const auto& [key, bytes] : all) {
      put16(table, key.first);
      put16(table, 0);
      put32(table, key.second);
      put16(table, 0);
      put16(table, 0);
      put32(table, static_cast<uint32_t>(start + data.size()));
      put32(table, static_cast<uint32_t>(bytes.size()));
      data += bytes;
      data.append((4 - data.size() % 4) % 4, '\0');
    }
    put32(head, static_cast<uint32_t>(start + data.size()));
    return head + table + data;
  }
  std::map<std::pair<uint16_t, uint32_t>, std::string> entries_;
  std::map<uint32_t, std::u16string> strings_;
};

}  // namespace zelt::test
