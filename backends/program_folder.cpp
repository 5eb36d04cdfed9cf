/*
 * Finds the running program's path by reading the /proc/self/exe link, and its folder as that
 * path's parent; both give "" when the link cannot be read.
 */
#include "program_folder.hpp"

#include <filesystem>
#include <system_error>

namespace panneau {

std::string program_path() {
    std::error_code errnum;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", errnum);
    return errnum ? std::string{} : path.string();
}

std::string program_folder() {
    const std::string path = program_path();
    return path.empty() ? path : std::filesystem::path(path).parent_path().string();
}

}  // namespace panneau
