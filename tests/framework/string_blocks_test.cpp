#include "framework/strings/string_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/strings/cstring.h"

namespace {

constexpr auto kBlock = static_cast<std::size_t>(CString::kBlockSize);

char* FilledBlock(char pattern)
{
    char* block = string_blocks::Allocate();
    std::memset(block, pattern, kBlock);
    return block;
}

bool HoldsOnly(const char* block, char pattern)
{
    return std::all_of(block, block + kBlock, [pattern](char byte) { return byte == pattern; });
}

// Blocks are carved in pairs from shared regions: freeing one half, or a whole region, must leave
// every other block where it was, with its bytes, and a freed half must be usable again.
TEST(StringBlocks, FreedBlocksNeverDisturbTheOthers)
{
    std::vector<std::pair<char*, char>> live;
    for (char pattern = 'a'; pattern < 'a' + 9; ++pattern)
        live.emplace_back(FilledBlock(pattern), pattern);
    for (std::size_t i = 0; i < live.size(); ++i) {
        for (std::size_t j = i + 1; j < live.size(); ++j) {
            const auto distance = live[i].first < live[j].first ? live[j].first - live[i].first
                                                                : live[i].first - live[j].first;
            ASSERT_GE(static_cast<std::size_t>(distance), kBlock) << i << " and " << j << " overlap";
        }
    }
    // Every other block, then one whose region neighbour is gone already.
    std::vector<std::pair<char*, char>> kept;
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (i % 2 == 1)
            string_blocks::Free(live[i].first);
        else
            kept.push_back(live[i]);
    }
    string_blocks::Free(kept.back().first);
    kept.pop_back();
    for (char pattern = 'A'; pattern < 'A' + 6; ++pattern)
        kept.emplace_back(FilledBlock(pattern), pattern);
    for (const auto& [block, pattern] : kept)
        EXPECT_TRUE(HoldsOnly(block, pattern)) << "block of '" << pattern << "'";
    for (const auto& [block, pattern] : kept)
        string_blocks::Free(block);
    string_blocks::Free(nullptr);
}

// Strings on several threads grow and drop blocks at once.
TEST(StringBlocks, ThreadsAllocateAndFreeAtOnce)
{
    const auto churn = [](char pattern) {
        std::vector<char*> mine;
        for (int round = 0; round < 40; ++round) {
            mine.push_back(FilledBlock(pattern));
            if (round % 3 == 2) {
                ASSERT_TRUE(HoldsOnly(mine.front(), pattern));
                string_blocks::Free(mine.front());
                mine.erase(mine.begin());
            }
        }
        for (char* block : mine) {
            EXPECT_TRUE(HoldsOnly(block, pattern));
            string_blocks::Free(block);
        }
    };
    std::thread other(churn, 'x');
    churn('y');
    other.join();
}

} // namespace
