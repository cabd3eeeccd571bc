// The index of rows by process identifier that a refresh rebuilds every second.
#include "process/process_id_index.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ProcessIdIndex, FindsAcrossGrowthAndClears)
{
    ProcessIdIndex index;
    EXPECT_EQ(-1, index.Find(4));
    for (int round = 0; round < 3; ++round) {
        index.Clear();
        // Identifiers that share their low bits, beside ordinary ones.
        std::vector<DWORD> ids;
        for (DWORD i = 0; i < 3000; ++i)
            ids.push_back(i % 2 ? i * 4 : (i << 20) + 8 * round);
        for (size_t i = 0; i < ids.size(); ++i)
            index.Insert(ids[i], static_cast<int>(i));
        for (size_t i = 0; i < ids.size(); ++i)
            ASSERT_EQ(static_cast<int>(i), index.Find(ids[i])) << "id " << ids[i];
        EXPECT_EQ(-1, index.Find(7));
    }
    index.Clear();
    EXPECT_EQ(-1, index.Find(4));
}

} // namespace
