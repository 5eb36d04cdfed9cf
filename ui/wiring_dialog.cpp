/*
 * Runs the wiring check of one port, or of two ports joined by a cable, from a modal dialog, and
 * shows the report and the diagram. The constructor builds the form and fills the plug list, which
 * is refilled whenever the second port changes, so only plugs fitting the current number of sides
 * are offered. start() asks for confirmation on a real port, locks the form and builds the
 * WiringSettings: settle time, wait, the output values the switches show, and progress reporting.
 * It then hands them to the link's check_wiring. The link's callback reaches finished(), which
 * unlocks the form and shows either the failure or the result, compared with the chosen plug if
 * there is one.
 */
#include "wiring_dialog.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

#include "messages.hpp"
#include "wiring_command.hpp"
#include "wiring_diagram.hpp"
#include "wiring_report.hpp"

namespace panneau::ui {

namespace {

QString port_label(CheckedPort port) {
    return QString::fromStdString(port_name(port)).toUpper();
}

}  // namespace

// port_ is fixed here from the panel's ports and `kind`; only the second port and the plug can
// change afterwards.
WiringDialog::WiringDialog(QWidget* parent, const FrameContext& context, ConnectorKind kind)
    : QDialog(parent), context_(context), port_(chosen_port(context.panel.ports, kind)) {
    setWindowTitle(QStringLiteral("Vérification du câblage"));
    setObjectName(QStringLiteral("WiringDialog"));
    auto* form = new QFormLayout;
    auto* port = new QLabel(port_label(port_));
    form->addRow(QStringLiteral("Port :"), port);
    second_ = new QComboBox;
    second_->setAccessibleName(QStringLiteral("Second port, pour un câble"));
    // The data -1 marks "no second port"; ports() treats any negative value as a single-port
    // check.
    second_->addItem(QStringLiteral("aucun (fiche sur un seul port)"), -1);
    // Offers the other port numbers among 0, 1 and 2 of the same kind, so with port_ number 1 the
    // choices are PORT 0 and PORT 2.
    for (std::size_t n = 0; n < 3; ++n) {
        if (n != port_.number) {
            second_->addItem(port_label({kind, n}), static_cast<int>(n));
        }
    }
    form->addRow(QStringLiteral("Second port (câble) :"), second_);
    plug_ = new QComboBox;
    plug_->setAccessibleName(QStringLiteral("Fiche attendue"));
    form->addRow(QStringLiteral("Fiche attendue :"), plug_);
    // Filled once before the signal is connected so the first list matches "no second port";
    // afterwards each change of side count rebuilds it.
    fill_plugs();
    connect(second_, &QComboBox::currentIndexChanged, this, &WiringDialog::fill_plugs);

    progress_ = new QProgressBar;
    progress_->setAccessibleName(QStringLiteral("Avancement de la vérification"));
    progress_->setValue(0);
    diagram_ = new QLabel;
    diagram_->setAccessibleName(QStringLiteral("Schéma du câblage trouvé"));
    auto* scroll = new QScrollArea;
    scroll->setWidget(diagram_);
    scroll->setMinimumSize(560, 300);
    report_ = new QPlainTextEdit;
    report_->setReadOnly(true);
    report_->setAccessibleName(QStringLiteral("Rapport de la vérification"));
    report_->setMinimumHeight(140);

    auto* buttons = new QDialogButtonBox;
    check_ = buttons->addButton(QStringLiteral("Vérifier"), QDialogButtonBox::ActionRole);
    check_->setDefault(true);
    buttons->addButton(QStringLiteral("Fermer"), QDialogButtonBox::RejectRole);
    connect(check_, &QPushButton::clicked, this, &WiringDialog::start);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(progress_);
    layout->addWidget(scroll, 1);
    layout->addWidget(report_);
    layout->addWidget(buttons);
    resize(920, 700);
}

std::vector<CheckedPort> WiringDialog::ports() const {
    std::vector<CheckedPort> p{port_};
    // With the data 2, the result is {port_, {port_.kind, 2}}; with -1 it holds port_ alone.
    if (const int n = second_->currentData().toInt(); n >= 0) {
        p.push_back({port_.kind, static_cast<std::size_t>(n)});
    }
    return p;
}

void WiringDialog::fill_plugs() {
    const std::size_t sides = ports().size();
    plug_->clear();
    // An empty name as data means no comparison; finished() tests for exactly that.
    plug_->addItem(QStringLiteral("aucune : dire le câblage trouvé"), QString());
    for (const Plug& p : plug_catalogue()) {
        // Keeps a plug only when plug_mismatch reports nothing for this connector kind and this
        // count of sides (1 or 2).
        if (plug_mismatch(p, port_.kind, sides).empty()) {
            plug_->addItem(QString::fromStdString(p.name + " : " + p.description),
                           QString::fromStdString(p.name));
        }
    }
}

bool WiringDialog::start() {
    const std::vector<CheckedPort> checked = ports();
    // An immediate link skips the question and waits no settle time between patterns.
    const bool real_port = !context_.link.immediate();
    if (real_port) {
        // The same question as on the command line; no by default.
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        QString::fromStdString(wiring_warning(checked)), QMessageBox::NoButton,
                        this);
        QPushButton* go =
            box.addButton(QStringLiteral("&Faire bouger les sorties"), QMessageBox::AcceptRole);
        box.setDefaultButton(box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole));
        box.exec();
        // Closing the box or choosing Annuler leaves clickedButton different from `go`, so nothing
        // is locked or started.
        if (box.clickedButton() != go) {
            return false;
        }
    }
    // The form stays locked until finished() runs, so the port choice and plug cannot change while
    // the job runs.
    check_->setEnabled(false);
    second_->setEnabled(false);
    plug_->setEnabled(false);
    progress_->setValue(0);
    report_->setPlainText(QStringLiteral("Vérification en cours..."));

    WiringSettings settings;
    // A single serial port whose modem-control register has remote lines is enough to use
    // remote_settle for the whole check.
    const bool remote = std::any_of(checked.begin(), checked.end(), [this](CheckedPort p) {
        return p.kind == ConnectorKind::serial &&
               context_.link.remote_lines(register_address(p, Register::modem_control));
    });
    settings.settle = !real_port ? std::chrono::milliseconds{0}
                      : remote   ? remote_settle
                                 : default_settle;
    settings.wait = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    // The port the switches stand for goes back to what they show; another one is set off.
    std::vector<GroupWrite> shown;
    // The writes are captured by value in known_output, so the job does not read the switches
    // while it runs.
    for (const Group g : all_groups) {
        shown.push_back(context_.panel.switches.group_write(g));
    }
    // Returns the value a switch group writes at `address`, and nothing for addresses no group
    // writes.
    settings.known_output = [shown](std::int16_t address) -> std::optional<std::uint8_t> {
        for (const GroupWrite& w : shown) {
            if (w.address == address) {
                return w.value;
            }
        }
        return std::nullopt;
    };
    // The callback runs on the device's side; posting a queued call to qApp moves the update to
    // the GUI thread, and the QPointer skips it once the bar is destroyed.
    QPointer<QProgressBar> bar = progress_;
    settings.progress = [bar](std::size_t done, std::size_t total) {
        // Told from the device's side: shown on the window's, if the dialog is still open.
        QMetaObject::invokeMethod(
            qApp,
            [bar, done, total] {
                if (bar) {
                    bar->setMaximum(static_cast<int>(total));
                    bar->setValue(static_cast<int>(done));
                }
            },
            Qt::QueuedConnection);
    };
    context_.link.check_wiring(
        checked, std::move(settings),
        [self = QPointer<WiringDialog>(this)](const WiringResult* r, const Failure* f) {
            if (self) {
                self->finished(r, f);
            }
        });
    return true;
}

void WiringDialog::finished(const WiringResult* result, const Failure* failure) {
    check_->setEnabled(true);
    second_->setEnabled(true);
    plug_->setEnabled(true);
    if (failure != nullptr) {
        progress_->setValue(0);
        report_->setPlainText(QString::fromStdString(failure_message(*failure)));
        return;
    }
    // A finished check shows a full bar: with 12 patterns, maximum and value are both 12.
    progress_->setMaximum(static_cast<int>(result->patterns));
    progress_->setValue(static_cast<int>(result->patterns));
    std::optional<WiringComparison> comparison;
    // The plug is read now, when the job ends; the locked combo box still holds the choice made at
    // start.
    if (const QString name = plug_->currentData().toString(); !name.isEmpty()) {
        comparison = compare_wiring(*result, *plug_named(name.toStdString()));
    }
    report_->setPlainText(QString::fromStdString(wiring_text(*result, comparison)));
    QPixmap picture(diagram_size(*result));
    QPainter painter(&picture);
    paint_diagram(painter, *result, comparison);
    // Painting is ended before the pixmap is handed to the label.
    painter.end();
    diagram_->setPixmap(picture);
    // The label takes the picture's size so the scroll area can scroll across the whole diagram.
    diagram_->resize(picture.size());
}

void add_wiring_entry(QMenu* menu, QWidget* parent, const FrameContext& context,
                      ConnectorKind kind) {
    // The context is copied into the slot, and each click opens a new modal dialog; the check
    // waits for « Vérifier ».
    QObject::connect(menu->addAction(QStringLiteral("Vérifier le câblage...")), &QAction::triggered,
                     parent, [parent, context, kind] {
                         WiringDialog dialog(parent, context, kind);
                         dialog.exec();
                     });
}

}  // namespace panneau::ui
