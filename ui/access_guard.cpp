/*
 * Runs an operation and turns a PortAccessError into false, reporting it on the error stream and
 * in a critical message box only when its failure is marked to_report; other exceptions pass
 * through.
 */
#include "access_guard.hpp"

#include <QMessageBox>

#include <ostream>

#include "messages.hpp"

namespace panneau::ui {

bool AccessGuard::execute(const std::function<void()>& operation) {
    try {
        operation();
        return true;
    } catch (const PortAccessError& e) {
        if (e.failure().to_report) {
            const std::string message = failure_message(e.failure());
            errors_ << "panneau-ports: " << message << std::endl;
            QMessageBox::critical(window_, QStringLiteral("Accès aux ports impossible"),
                                  QString::fromStdString(message));
        }
        return false;
    }
}

}  // namespace panneau::ui
