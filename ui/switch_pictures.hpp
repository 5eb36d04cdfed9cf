#pragma once

#include <QPixmap>

#include <iosfwd>
#include <set>
#include <string>

namespace panneau::ui {

// The largest switch picture taken from a file, in pixels each way.
inline constexpr int max_image_side = 256;

// Loads the switch picture files from disk at each press. Only a regular file is read, opened
// without waiting; a file that is missing, is not a regular file, cannot be read whole, does not
// decode, is cut short, or is larger than `max_image_side` either way is replaced by the built-in
// picture of the same state, with one warning per file on the error stream.
class SwitchImages {
public:
    explicit SwitchImages(std::ostream& errors) : errors_(errors) {}

    // `path` is the file's name as the system takes it, whatever its bytes.
    QPixmap load(const std::string& path, int etat);

private:
    std::ostream& errors_;
    std::set<std::string> told_ones_;
};

// The built-in switch picture every switch shows before its first press.
QPixmap initial_switch_image();

}  // namespace panneau::ui
