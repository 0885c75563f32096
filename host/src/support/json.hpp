#pragma once
// One JSON type for the whole host. Ordered, so that records keep the field order in which they are built
// (command answers and event payloads are compared byte for byte by the page and by tests).
#include <nlohmann/json.hpp>

namespace korvik {
using Json = nlohmann::ordered_json;
}  // namespace korvik
