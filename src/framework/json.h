#pragma once

#include <nlohmann/json.hpp>

namespace tindrel {

// Key order is part of every JSON contract of the program, so one ordered type is used throughout.
using Json = nlohmann::ordered_json;

} // namespace tindrel
