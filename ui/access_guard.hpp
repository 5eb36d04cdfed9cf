#pragma once

#include <QWidget>

#include <functional>
#include <iosfwd>

namespace panneau::ui {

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

}  // namespace panneau::ui
