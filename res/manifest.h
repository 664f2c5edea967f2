// The application manifest (resource type 24, id 1, language 0x0409).
//
// Contract: ManifestText() is the manifest's UTF-8 XML text, the bytes of res/app.manifest as
// built into the program: one empty `assembly` element in the namespace
// "urn:schemas-microsoft-com:asm.v1" with manifestVersion "1.0". It declares no dependency. The
// text lives as long as the program and has no terminating NUL in its length.
#pragma once

#include <string_view>

#include "platform/kernel/win_types.h"

namespace res {

constexpr WORD kManifestResourceType = 24;
constexpr WORD kManifestId = 1;
constexpr WORD kManifestLanguage = 0x0409;

std::string_view ManifestText();

} // namespace res
