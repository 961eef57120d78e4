#pragma once

// All that an end-to-end test needs. One reads as: start these, press this, expect that.
//
//     rig::Installation velka;
//     rig::Target target;
//     const auto desktop = velka.start_desktop();
//     rig::play("Q");
//     EXPECT_BECOMES(target.received(), "Left(10,20)");

#include "tests/rig/installation.hpp"
#include "tests/rig/operator.hpp"
#include "tests/rig/program.hpp"
#include "tests/rig/target.hpp"
#include "tests/rig/wait.hpp"
