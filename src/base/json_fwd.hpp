#pragma once

#include <nlohmann/json_fwd.hpp>

namespace velka {

// Members keep their order. Initialise with "=": braces around one value make an array of it.
using Json = nlohmann::ordered_json;

}  // namespace velka
