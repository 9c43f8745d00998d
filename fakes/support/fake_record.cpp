#include "fake_record.h"

#include <mutex>
#include <vector>

namespace zelt::fakes {

namespace {

std::mutex g_logMu;

std::string utf8(const WCHAR* s) {
  if (!s || !*s) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

void ensureFolder() { CreateDirectoryW(kFolder.c_str(), nullptr); }

}  // namespace

namespace {

HANDLE openLogLocked(const std::u16string& who) {
  ensureFolder();
  std::u16string path = logFile(who);
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// At the end of the file as it is now, so that lines another handle or
// process added stay before this one. The wide move is one seek: a job's
// log takes thousands of lines.
void writeLineLocked(HANDLE h, const std::string& line) {
  LARGE_INTEGER none{};
  SetFilePointerEx(h, none, nullptr, FILE_END);
  std::string all = line + "\n";
  DWORD written = 0;
  WriteFile(h, all.data(), static_cast<DWORD>(all.size()), &written, nullptr);
}

}  // namespace

void appendLog(const std::u16string& who, const std::string& line) {
  std::lock_guard<std::mutex> lk(g_logMu);
  HANDLE h = openLogLocked(who);
  if (h == INVALID_HANDLE_VALUE) return;
  writeLineLocked(h, line);
  CloseHandle(h);
}

HANDLE openLog(const std::u16string& who) {
  std::lock_guard<std::mutex> lk(g_logMu);
  return openLogLocked(who);
}

void appendLogTo(HANDLE log, const std::u16string& who, const std::string& line) {
  if (log == INVALID_HANDLE_VALUE) return appendLog(who, line);
  std::lock_guard<std::mutex> lk(g_logMu);
  writeLineLocked(log, line);
}

UINT control(const std::u16string& who, const char16_t* key) {
  std::u16string path = controlFile(who);
  return GetPrivateProfileIntW(kControlSection.c_str(), key, 0, path.c_str());
}

HANDLE createStream(const std::u16string& who, DWORD job) {
  ensureFolder();
  std::u16string path = streamFile(who, job);
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

bool writeAll(HANDLE stream, const void* bytes, DWORD count) {
  if (count == 0) return true;
  DWORD written = 0;
  return stream != INVALID_HANDLE_VALUE && WriteFile(stream, bytes, count, &written, nullptr) && written == count;
}

std::string printerName(HANDLE printer) {
  DWORD needed = 0;
  if (!printer || GetPrinterW(printer, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return "?";
  std::vector<BYTE> buf(needed);
  if (!GetPrinterW(printer, 2, buf.data(), needed, &needed)) return "?";
  return utf8(reinterpret_cast<const PRINTER_INFO_2W*>(buf.data())->pPrinterName);
}

std::string text(const char* s) { return s ? std::string(s) : std::string("(null)"); }

}  // namespace zelt::fakes
