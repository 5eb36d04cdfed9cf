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
        tell(e.failure());
        return false;
    }
}

void AccessGuard::tell(const Failure& failure) {
    if (!failure.to_report) {
        return;
    }
    const std::string message = failure_message(failure);
    errors_ << "panneau-ports: " << message << std::endl;
    QMessageBox::critical(window_, QStringLiteral("Accès aux ports impossible"),
                          QString::fromStdString(message));
}

}  // namespace panneau::ui
