/*
 * One atomic pointer holds the installed catalog, and each lookup forwards to the matching
 * function pointer in it. A missing catalog or a null function pointer gives the empty result of
 * that lookup's type.
 */
#include "framework/resources/resource_catalog.h"

#include <atomic>

namespace {
// Installed once at start-up and read from any thread afterwards (the worker loads strings too).
std::atomic<const ResourceCatalog*> g_catalog{nullptr};

const ResourceCatalog* Catalog()
{
    // Acquire pairs with the release store in SetResourceCatalog: a thread that sees the pointer
    // also sees the fields filled in before it.
    return g_catalog.load(std::memory_order_acquire);
}
}  // namespace

void SetResourceCatalog(const ResourceCatalog* catalog)
{
    g_catalog.store(catalog, std::memory_order_release);
}

std::optional<std::string_view> FindResourceString(UINT id)
{
    // Loaded once, so the null tests and the call concern the same catalog even if another is
    // installed meanwhile.
    const ResourceCatalog* catalog = Catalog();
    if (catalog == nullptr || catalog->findString == nullptr)
        return std::nullopt;
    return catalog->findString(id);
}

const DialogTemplate* FindResourceDialogTemplate(int id)
{
    const ResourceCatalog* catalog = Catalog();
    if (catalog == nullptr || catalog->findDialogTemplate == nullptr)
        return nullptr;
    return catalog->findDialogTemplate(id);
}

std::span<const unsigned char> FindResourceIconGroup(UINT id)
{
    const ResourceCatalog* catalog = Catalog();
    if (catalog == nullptr || catalog->findIconGroup == nullptr)
        return {};
    return catalog->findIconGroup(id);
}

std::optional<std::string_view> FindHelpText()
{
    const ResourceCatalog* catalog = Catalog();
    if (catalog == nullptr || !catalog->helpTextId || catalog->findString == nullptr)
        return std::nullopt;
    return catalog->findString(*catalog->helpTextId);
}
