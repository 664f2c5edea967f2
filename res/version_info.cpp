// The values of the program's version block.
#include "res/version_info.h"

#include <algorithm>

namespace res {
namespace {

// The same version stands here as text and below as four numbers; change both together, since the
// assertion compares only the text with the build's version.
constexpr std::string_view kVersionText = "1.0.0.1";
// Packed in pairs, these give 0x00010000 for the MS half and 0x00000001 for the LS half.
constexpr WORD kMajor = 1, kMinor = 0, kBuild = 0, kRevision = 1;

#ifdef TARVELO_PROJECT_VERSION
// The build system's project version is the same number; keep the two from drifting apart.
static_assert(kVersionText == TARVELO_PROJECT_VERSION, "version block and project version differ");
#endif

constexpr VersionStringEntry kStrings[] = {
    {"CompanyName", "http://tarvelo.example.com/"},
    {"FileDescription", "Lunqeta"},
    {"FileVersion", kVersionText},
    {"InternalName", "Tarvelo.exe"},
    {"LegalCopyright", "Copyright (C) 2026 Tarvelo"},
    {"OriginalFilename", "Tarvelo.exe"},
    {"ProductName", "Lunqeta"},
    {"ProductVersion", kVersionText},
};

// The block name and the translation must agree: 0804 is the language, and 03a8 is 936 in
// hexadecimal. The full mask with zero flags declares every flag meaningful and none set.
constexpr VersionInfo kVersionInfo{
    .fixed =
        {
            .fileVersionMS = PackVersionWords(kMajor, kMinor),
            .fileVersionLS = PackVersionWords(kBuild, kRevision),
            .productVersionMS = PackVersionWords(kMajor, kMinor),
            .productVersionLS = PackVersionWords(kBuild, kRevision),
            .fileFlagsMask = kVersionFlagsMaskAll,
            .fileFlags = 0,
            .fileOS = kVersionOsWindows32,
            .fileType = kVersionTypeApp,
            .fileSubtype = 0,
            .fileDateMS = 0,
            .fileDateLS = 0,
        },
    .stringBlockName = "080403a8",
    .strings = kStrings,
    .translation = {.language = 0x0804, .codePage = 936},
};

} // namespace

const VersionInfo& GetVersionInfo()
{
    return kVersionInfo;
}

std::optional<std::string_view> VersionString(std::string_view key)
{
    const auto it = std::find_if(std::begin(kStrings), std::end(kStrings),
                                 [key](const VersionStringEntry& entry) { return entry.key == key; });
    if (it == std::end(kStrings))
        return std::nullopt;
    return it->value;
}

} // namespace res
