// The program's version block (resource VS_VERSION_INFO, 1): the fixed part, the string table
// "080403a8" and the translation entry.
//
// Contract:
// - GetVersionInfo() is one constant record, valid for the life of the program. Version numbers
//   are packed the usual way: the high word of ...MS is the major part, its low word the minor
//   part, the high word of ...LS the build, its low word the revision.
// - Strings are byte strings in code page 936 (all of ours are ASCII), kept in block order.
// - VersionString(key) gives the value stored under `key` (exact, case-sensitive match), or
//   nothing when the block has no such key.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/kernel/win_types.h"

namespace res {

constexpr DWORD kVersionOsWindows32 = 0x4;
constexpr DWORD kVersionTypeApp = 0x1;
constexpr DWORD kVersionFlagsMaskAll = 0x3F; // debug, pre-release, patched, private, info inferred, special

constexpr DWORD PackVersionWords(WORD high, WORD low)
{
    return static_cast<DWORD>(high) << 16 | low;
}

struct FixedVersionInfo {
    DWORD fileVersionMS;
    DWORD fileVersionLS;
    DWORD productVersionMS;
    DWORD productVersionLS;
    DWORD fileFlagsMask;
    DWORD fileFlags;
    DWORD fileOS;
    DWORD fileType;
    DWORD fileSubtype;
    DWORD fileDateMS;
    DWORD fileDateLS;
};

struct VersionStringEntry {
    std::string_view key;
    std::string_view value;
};

struct VersionTranslation {
    WORD language;
    WORD codePage;
};

struct VersionInfo {
    FixedVersionInfo fixed;
    std::string_view stringBlockName; // language and code page as 8 hex digits
    std::span<const VersionStringEntry> strings;
    VersionTranslation translation;
};

const VersionInfo& GetVersionInfo();

std::optional<std::string_view> VersionString(std::string_view key);

} // namespace res
