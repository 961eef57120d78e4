#pragma once

#include <gtest/gtest.h>

#include "base/clock.hpp"

namespace velka::rig {

// Only a failing test waits this long.
inline constexpr auto PATIENCE = 20s;

// Asks until `condition()` holds; false when it never did.
template <typename Condition>
[[nodiscard]] bool eventually(Condition condition, Clock::duration patience = PATIENCE) {
    const auto deadline = Clock::now() + patience;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        sleep_for(10ms);
    }
    return true;
}

// Reads until the value is the expected one, and gives the last one read.
template <typename Read, typename Expected>
auto settle(Read read, const Expected& expected) {
    auto value = read();
    std::ignore = eventually([&] { return value == expected || (value = read()) == expected; });
    return value;
}

}  // namespace velka::rig

#define EXPECT_SOON(condition) \
    EXPECT_TRUE(::velka::rig::eventually([&] { return static_cast<bool>(condition); }))
#define ASSERT_SOON(condition) \
    ASSERT_TRUE(::velka::rig::eventually([&] { return static_cast<bool>(condition); }))
#define EXPECT_BECOMES(value, expected) \
    EXPECT_EQ(::velka::rig::settle([&] { return value; }, expected), expected)
#define ASSERT_BECOMES(value, expected) \
    ASSERT_EQ(::velka::rig::settle([&] { return value; }, expected), expected)
