// The embedded application manifest.
#include "res/manifest.h"

#include "embedded_files.h"

namespace res {

std::string_view ManifestText()
{
    return {reinterpret_cast<const char*>(embedded::kAppManifest), embedded::kAppManifestSize};
}

} // namespace res
