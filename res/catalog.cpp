/*
 * Gathers the string, dialog and icon lookups into one constant table and gives the framework its
 * address, which stays valid until the program ends.
 */
#include "res/catalog.h"

#include "framework/resources/resource_catalog.h"
#include "res/dialog_templates.h"
#include "res/icon.h"
#include "res/resource.h"
#include "res/string_table.h"

namespace res {
namespace {

const ResourceCatalog kCatalog{
    .findString = &FindString,
    .findDialogTemplate = &FindDialogTemplate,
    .findIconGroup = &IconGroupBytes,
    .helpTextId = IDS_HELP_TEXT,
};

} // namespace

void InstallResources()
{
    SetResourceCatalog(&kCatalog);
}

} // namespace res
