// The program's resources as the framework finds them: strings, dialog templates, icon groups and
// the help text. The framework holds no resources of its own; the program installs its catalog at
// start-up, before anything looks a resource up.
//
// Contract:
// - SetResourceCatalog installs `catalog` for every later lookup, on any thread; the catalog
//   must live as long as the program (or until another one is installed). Null uninstalls.
// - Every lookup may be called from any thread. Without an installed catalog, or when the
//   catalog leaves a lookup null or has no resource with that id, a lookup finds nothing: an
//   empty optional, a null template, an empty span. It never fails otherwise.
// - Found data (string bytes, templates, icon bytes) lives as long as the program.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/kernel/win_types.h"

struct DialogTemplate;

struct ResourceCatalog {
    // The string resource `id` as GBK bytes, or nothing.
    std::optional<std::string_view> (*findString)(UINT id) = nullptr;
    // The dialog template `id`, or null.
    const DialogTemplate* (*findDialogTemplate)(int id) = nullptr;
    // The icon group `id` laid out as an .ico file, or an empty span.
    std::span<const unsigned char> (*findIconGroup)(UINT id) = nullptr;
    // The string resource the help command shows, or nothing for a program without help.
    std::optional<UINT> helpTextId;
};

void SetResourceCatalog(const ResourceCatalog* catalog);

std::optional<std::string_view> FindResourceString(UINT id);
const DialogTemplate* FindResourceDialogTemplate(int id);
std::span<const unsigned char> FindResourceIconGroup(UINT id);
// The help text (GBK), or nothing when the program has none.
std::optional<std::string_view> FindHelpText();
