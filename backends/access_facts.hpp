#pragma once

#include <optional>
#include <string>

#include "access_advice.hpp"

namespace panneau {

// What the system says of the file at `path` and of this process and its user, for the advice on
// a refused access; nothing when the file cannot be examined.
std::optional<FileAccessFacts> file_access_facts(const std::string& path);

}  // namespace panneau
