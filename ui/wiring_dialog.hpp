#pragma once

#include <QDialog>

#include "frame_context.hpp"
#include "wiring_check.hpp"

class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace panneau::ui {

// « Vérifier le câblage... »: the wiring check of the port a frame works on, alone or with a
// second port for a cable, compared with a plug of the catalogue when one is chosen. On a real
// port it asks first. The check runs as a job of the port's device, the window going on
// meanwhile; it ends with the diagram and the report. Afterwards the outputs of the checked port
// are what its switches show.
class WiringDialog final : public QDialog {
    Q_OBJECT

public:
    WiringDialog(QWidget* parent, const FrameContext& context, ConnectorKind kind);

    // Starts the check, after the question on a real port; false when the user declined.
    bool start();

private:
    std::vector<CheckedPort> ports() const;
    void fill_plugs();
    void finished(const WiringResult* result, const Failure* failure);

    FrameContext context_;
    CheckedPort port_;
    QComboBox* second_ = nullptr;
    QComboBox* plug_ = nullptr;
    QPushButton* check_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* diagram_ = nullptr;
    QPlainTextEdit* report_ = nullptr;
};

// Adds « Vérifier le câblage... » to `menu` (an "Acquisition" button's context menu), opening the
// dialog for the port of `kind` that `parent`'s frame works on.
void add_wiring_entry(QMenu* menu, QWidget* parent, const FrameContext& context,
                      ConnectorKind kind);

}  // namespace panneau::ui
