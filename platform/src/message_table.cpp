// The system message table behind FormatMessageW: the English texts of the
// error codes the driver can put in front of a user.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "zplat/winbase.h"
#include "zplat/wincodes.h"
#include "zplat/wstr.h"

namespace {

// Answers system-message lookups from a fixed, compile-time table of English texts. A request
// passes through flag and language checks, then a binary search by id, and the text found is
// copied into the caller's buffer or into a block from LocalAlloc. Each refusal returns 0 with the
// last error set, before anything is written to the output. The table is constant, so concurrent
// calls share no changing state here.
struct SystemMessage {
  DWORD id;
  const char16_t* text;
};

// Ascending by id: looked up by binary search.
constexpr SystemMessage kSystemMessages[] = {
    {ERROR_SUCCESS, u"The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, u"Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, u"The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, u"The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory resources are available to process this command.\r\n"},
    {ERROR_INVALID_DATA, u"The data is invalid.\r\n"},
    {ERROR_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation.\r\n"},
    {ERROR_INVALID_DRIVE, u"The system cannot find the drive specified.\r\n"},
    {ERROR_WRITE_FAULT, u"The system cannot write to the specified device.\r\n"},
    {ERROR_READ_FAULT, u"The system cannot read from the specified device.\r\n"},
    {ERROR_GEN_FAILURE, u"A device attached to the system is not functioning.\r\n"},
    {ERROR_SHARING_VIOLATION, u"The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_LOCK_VIOLATION,
     u"The process cannot access the file because another process has locked a portion of the file.\r\n"},
    {ERROR_NOT_SUPPORTED, u"The request is not supported.\r\n"},
    {ERROR_BAD_NETPATH, u"The network path was not found.\r\n"},
    {ERROR_FILE_EXISTS, u"The file exists.\r\n"},
    {ERROR_CANNOT_MAKE, u"The directory or file cannot be created.\r\n"},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect.\r\n"},
    {ERROR_DISK_FULL, u"There is not enough space on the disk.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, u"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, u"The filename or extension is too long.\r\n"},
    {ERROR_CANCELLED, u"The operation was canceled by the user.\r\n"},
    {ERROR_INVALID_PRINTER_NAME, u"The printer name is invalid.\r\n"},
};

// Compares each id with its predecessor; >= rejects duplicates as well as misordered entries, so
// an id has at most one text.
constexpr bool Ascending() {
  for (size_t i = 1; i < std::size(kSystemMessages); ++i)
    if (kSystemMessages[i - 1].id >= kSystemMessages[i].id) return false;
  return true;
}
// A misplaced entry stops the build; otherwise the binary search could silently miss ids that are
// present.
static_assert(Ascending(), "system messages must be ascending by id");

// lower_bound yields the first entry whose id is not less than the one sought, hence the equality
// test: 7 is not listed and lands on ERROR_NOT_ENOUGH_MEMORY (8), which must not be returned. An
// id above the last entry gives end, which must not be dereferenced.
const char16_t* FindSystemMessage(DWORD id) {
  const auto* end = std::end(kSystemMessages);
  const auto* it =
      std::lower_bound(std::begin(kSystemMessages), end, id, [](const SystemMessage& m, DWORD v) { return m.id < v; });
  return it != end && it->id == id ? it->text : nullptr;
}

}  // namespace

DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                            LPWSTR lpBuffer, DWORD nSize, va_list* Arguments) {
  (void)lpSource;
  (void)Arguments;
  if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwFlags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) ||
      !lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const WORD primary = PRIMARYLANGID(dwLanguageId);
  // Only the primary language counts, so any English sublanguage passes: 0x0409 reduces to 0x09,
  // while 0x0407 reduces to 0x07 and is refused.
  if (dwLanguageId != 0 && primary != LANG_NEUTRAL && primary != LANG_ENGLISH) {
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
    return 0;
  }
  const char16_t* text = FindSystemMessage(dwMessageId);
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  size_t units = zplat::wstr::u16len(text);
  // Any nonzero width bits select the one-line form; the width's value is not used to wrap text.
  const bool oneLine = (dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != 0;
  // Every text ends with its line break; one line keeps a space in its place.
  if (oneLine) --units;
  WCHAR* out = lpBuffer;
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // When allocating, nSize is a minimum capacity in characters, raised if needed to fit the text
    // and its terminator.
    const size_t capacity = std::max<size_t>(units + 1, nSize);
    out = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, capacity * sizeof(WCHAR)));
    if (!out) return 0;  // LocalAlloc set the last error
  } else if (nSize < units + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, text, units * sizeof(WCHAR));
  // With units already reduced by one, this index holds the '\r'. "Access is denied.\r\n" has 19
  // units; one line returns 18, with the space at index 17 and the terminator at 18.
  if (oneLine) out[units - 1] = u' ';
  out[units] = 0;
  // In this mode lpBuffer is really the address of the caller's pointer. The caller then owns the
  // block and releases it with LocalFree.
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) *reinterpret_cast<LPWSTR*>(lpBuffer) = out;
  return static_cast<DWORD>(units);
}
