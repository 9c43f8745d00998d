// Questions about the process's address space (docs/platform-memory.md).
#pragma once

#include "zplat/winbase.h"

// States, types and protections of MEMORY_BASIC_INFORMATION beside those of
// wincodes.h (MEM_COMMIT, MEM_RESERVE, PAGE_NOACCESS, PAGE_READONLY,
// PAGE_READWRITE).
#define MEM_FREE 0x00010000
#define MEM_PRIVATE 0x00020000
#define MEM_MAPPED 0x00040000
#define MEM_IMAGE 0x01000000
#define PAGE_WRITECOPY 0x08
#define PAGE_EXECUTE 0x10
#define PAGE_EXECUTE_READ 0x20
#define PAGE_EXECUTE_READWRITE 0x40
#define PAGE_EXECUTE_WRITECOPY 0x80
#define ERROR_BAD_LENGTH 24L

// The 64-bit layout: 48 bytes.
typedef struct _MEMORY_BASIC_INFORMATION {
  PVOID BaseAddress;     // the page of the address asked, rounded down
  PVOID AllocationBase;  // the start of the mapping (of the VirtualAlloc region)
  DWORD AllocationProtect;
  WORD PartitionId;
  SIZE_T RegionSize;  // bytes from BaseAddress with the same state and protection
  DWORD State;        // MEM_COMMIT, MEM_RESERVE or MEM_FREE
  DWORD Protect;      // 0 for MEM_RESERVE and MEM_FREE
  DWORD Type;         // MEM_PRIVATE, MEM_MAPPED, MEM_IMAGE; 0 for MEM_FREE
} MEMORY_BASIC_INFORMATION, *PMEMORY_BASIC_INFORMATION;

// Describes the pages from the page of lpAddress on that share one state and
// protection, read from the process's real mappings. Returns the bytes
// written (sizeof (MEMORY_BASIC_INFORMATION)), or 0: dwLength too small
// (ERROR_BAD_LENGTH), lpBuffer NULL (ERROR_NOACCESS), an address above the
// process's address space (ERROR_INVALID_PARAMETER).
// Deviations: pages without access (PROT_NONE) are reported as reserved;
// a mapping of a file is MEM_IMAGE when it may execute, else MEM_MAPPED.
ZPLAT_API SIZE_T WINAPI VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer, SIZE_T dwLength);
