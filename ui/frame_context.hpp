#pragma once

#include <QByteArrayView>
#include <QPixmap>

#include <functional>
#include <iosfwd>
#include <set>
#include <string>

#include "panel.hpp"

class QWidget;

namespace panneau::ui {

class Switch;

// Runs the core operations that reach the ports. A failure that the backend marks to be told is
// told in a modal message and on standard error; the others stay silent. The panel goes on
// either way and keeps its switch states.
class AccessGuard {
public:
    AccessGuard(QWidget* window, std::ostream& errors) : window_(window), errors_(errors) {}

    // Runs `operation`; false when it could not reach the ports.
    bool execute(const std::function<void()>& operation);

private:
    QWidget* window_;
    std::ostream& errors_;
};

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

// Whether a BMP file holds all the pixel data its headers announce: its decode shows a file cut
// short with the missing rows black and no error. False for headers that are cut short or make no
// sense; true when the amount cannot be told (compressions it does not know).
bool full_bmp(QByteArrayView content);

// What every frame of the panel works with.
struct FrameContext {
    Panel& kernel;
    AccessGuard& guard;
    SwitchImages& images;
};

// The built-in switch picture every switch shows before its first press.
QPixmap initial_switch_image();

// Binds a switch to the core: a press flips its state and shows the picture of the new state, a
// click writes its whole group.
void connect_switch(Switch* switch_, Group groupe, int index, const FrameContext& context);

}  // namespace panneau::ui
