// The embedded application icon.
#include "res/icon.h"

#include "embedded_files.h"
#include "res/resource.h"

namespace res {

std::span<const unsigned char> IconGroupBytes(UINT id)
{
    if (id == IDI_APP_ICON)
        return {embedded::kAppIco, embedded::kAppIcoSize};
    return {};
}

} // namespace res
