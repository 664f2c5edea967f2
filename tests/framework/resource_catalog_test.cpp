// The resource catalog: lookups go to the installed catalog; without one, or where it has no
// such resource or no such lookup, nothing is found and nothing fails.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string_view>

#include "framework/resources/dialog_template.h"
#include "framework/resources/resource_catalog.h"
#include "framework/strings/cstring.h"

namespace {

constexpr UINT kGreetingId = 7;
constexpr UINT kHelpId = 8;
constexpr int kDialogId = 300;
constexpr UINT kIconId = 400;

const DialogTemplate kDialog{kDialogId, 0, 0, 10, 10, WS_POPUP, 0, "caption", 9, "face", {}};
const unsigned char kIconBytes[] = {0, 0, 1, 0};

const ResourceCatalog kFull{
    .findString = [](UINT id) -> std::optional<std::string_view> {
        if (id == kGreetingId)
            return std::string_view("\xc4\xe3\xba\xc3");  // GBK bytes are handed through untouched
        if (id == kHelpId)
            return std::string_view("help");
        return std::nullopt;
    },
    .findDialogTemplate = [](int id) -> const DialogTemplate* { return id == kDialogId ? &kDialog : nullptr; },
    .findIconGroup = [](UINT id) -> std::span<const unsigned char> {
        if (id == kIconId)
            return kIconBytes;
        return {};
    },
    .helpTextId = kHelpId,
};
const ResourceCatalog kEmpty{};
const ResourceCatalog kHelpIdWithoutStrings{.helpTextId = kHelpId};

// Installs a catalog for one test and leaves none behind.
class ResourceCatalogTest : public testing::Test {
protected:
    void TearDown() override { SetResourceCatalog(nullptr); }
};

TEST_F(ResourceCatalogTest, LookupsReachTheInstalledCatalog)
{
    SetResourceCatalog(&kFull);
    EXPECT_EQ(FindResourceString(kGreetingId), std::string_view("\xc4\xe3\xba\xc3"));
    EXPECT_EQ(FindResourceDialogTemplate(kDialogId), &kDialog);
    EXPECT_EQ(FindResourceIconGroup(kIconId).data(), kIconBytes);
    EXPECT_EQ(FindResourceIconGroup(kIconId).size(), sizeof kIconBytes);
    EXPECT_EQ(FindHelpText(), std::string_view("help"));

    CString text = "previous";
    EXPECT_EQ(text.LoadString(kGreetingId), TRUE);
    EXPECT_EQ(text, CString("\xc4\xe3\xba\xc3"));
}

// Missing ids, a catalog without lookups and no catalog at all: each finds nothing.
TEST_F(ResourceCatalogTest, MissingResourcesAreFoundNowhere)
{
    struct Case {
        const char* name;
        const ResourceCatalog* catalog;
        UINT stringId;
        int dialogId;
        UINT iconId;
    };
    const Case cases[] = {
        {"unknown ids", &kFull, kGreetingId + 100, kDialogId + 1, kIconId + 1},
        {"catalog without lookups", &kEmpty, kGreetingId, kDialogId, kIconId},
        {"help id without a string table", &kHelpIdWithoutStrings, kGreetingId, kDialogId, kIconId},
        {"no catalog installed", nullptr, kGreetingId, kDialogId, kIconId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetResourceCatalog(c.catalog);
        EXPECT_FALSE(FindResourceString(c.stringId).has_value());
        EXPECT_EQ(FindResourceDialogTemplate(c.dialogId), nullptr);
        EXPECT_TRUE(FindResourceIconGroup(c.iconId).empty());
        EXPECT_EQ(FindHelpText().has_value(), c.catalog == &kFull);
        CString text = "previous";
        EXPECT_EQ(text.LoadString(c.stringId), FALSE);
        EXPECT_TRUE(text.IsEmpty());
    }
}

} // namespace
