#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "failure/failure.h"

namespace touchlog {

/// Runs the step and checks that it throws exactly this Failure.
inline void expectFailure(const std::function<void()>& step, FailureNumber number,
                          Location location) {
    try {
        step();
        ADD_FAILURE() << "no failure, expected " << static_cast<int>(number);
    } catch (const Failure& failure) {
        EXPECT_EQ(static_cast<int>(failure.number), static_cast<int>(number));
        EXPECT_EQ(static_cast<int>(failure.location), static_cast<int>(location));
    }
}

}  // namespace touchlog
