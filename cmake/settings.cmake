# The settings of the build reach the code through the generated header "build_settings.hpp".

set(VELKA_SERVER_HOST localhost CACHE STRING "The server's host")
set(VELKA_CTRL_URL ws://127.0.0.1:3155 CACHE STRING "The backup control endpoint")
string(RANDOM LENGTH 18 random_key)
set(VELKA_CTRL_KEY ${random_key} CACHE STRING "The signing key of the backup control channel")

file(CONFIGURE OUTPUT generated/build_settings.hpp @ONLY CONTENT [[
#pragma once

#include <string_view>

namespace velka {

inline constexpr std::string_view SERVER_HOST = R"setting(@VELKA_SERVER_HOST@)setting";
inline constexpr std::string_view CTRL_URL = R"setting(@VELKA_CTRL_URL@)setting";
inline constexpr std::string_view CTRL_KEY = R"setting(@VELKA_CTRL_KEY@)setting";

}  // namespace velka
]])
