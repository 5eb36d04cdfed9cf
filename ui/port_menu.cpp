/*
 * Attaches one PortMenu to each of the six radio buttons. The button is its parent, so it is
 * deleted with the button. Its event filter opens a context menu, rebuilt from devices_.offers
 * each time, on a right click, the menu key or Shift+F10. A menu entry, or a path typed under «
 * Autre... », goes through choose. choose hands it to PortDevices::choose inside guard_.execute,
 * writes any save failure to errors_ and refreshes the tooltip. clicked shows a one-time notice
 * while the button has no device.
 */
#include "port_menu.hpp"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>

#include <memory>
#include <ostream>

#include "frame_context.hpp"
#include "port_devices.hpp"

namespace panneau::ui {

namespace {

QString path_text(const std::string& path) {
    return QFile::decodeName(path.c_str());
}

// One port button's menu, tooltip and first click without a device.
class PortMenu final : public QObject {
public:
    // Parenting to the button gives it ownership of this object, which is why install_port_menus
    // can use bare new.
    PortMenu(QRadioButton* button, bool serial, std::size_t index, PortDevices& devices,
             AccessGuard& guard, QWidget* window, std::ostream& errors)
        : QObject(button),
          button_(button),
          serial_(serial),
          index_(index),
          devices_(devices),
          guard_(guard),
          window_(window),
          errors_(errors) {
        button_->installEventFilter(this);
        button_->setToolTip(devices_.tooltip(serial_, index_));
        connect(button_, &QRadioButton::clicked, this, &PortMenu::clicked);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the button is filtered; events of any other object pass through untouched.
        if (watched != button_) {
            return false;
        }
        if (event->type() == QEvent::ContextMenu) {
            const auto* e = static_cast<QContextMenuEvent*>(event);
            // The menu key arrives as a key press too, which opens the menu below.
            if (e->reason() != QContextMenuEvent::Keyboard) {
                open(e->globalPos());
            }
            // The event is consumed even when it comes from the keyboard. That way the menu opens
            // only once, from the KeyPress branch.
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(event);
            // The modifiers must match exactly: Ctrl+Menu or Ctrl+Shift+F10 leave the key to the
            // button.
            const bool menu_key = k->key() == Qt::Key_Menu && k->modifiers() == Qt::NoModifier;
            const bool shift_f10 = k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier;
            if (menu_key || shift_f10) {
                // Opens at the button's lower-left corner, since a key press has no pointer
                // position.
                open(button_->mapToGlobal(QPoint(0, button_->height())));
                return true;
            }
        }
        return false;
    }

private:
    void open(QPoint where) {
        const std::string& current = devices_.device(serial_, index_);
        // The menu lives on the stack, and exec blocks, so every action and the group are deleted
        // when open returns.
        QMenu menu(button_);
        menu.setObjectName(QStringLiteral("%1.menu").arg(button_->objectName()));
        auto* group = new QActionGroup(&menu);
        bool current_listed = false;
        // Each entry is checkable in one group, and the entry equal to the current path starts
        // checked. current_listed records whether any offer matched it.
        const auto add = [&](const std::string& path, const QString& what) {
            QAction* action = menu.addAction(
                what.isEmpty() ? path_text(path)
                               : QStringLiteral("%1 : %2").arg(path_text(path), what));
            action->setCheckable(true);
            action->setChecked(path == current);
            action->setActionGroup(group);
            current_listed = current_listed || path == current;
            // The lambda copies path, because the offers and current may not outlive the menu.
            connect(action, &QAction::triggered, this, [this, path] { choose(path); });
        };
        const auto offers = devices_.offers(serial_);
        for (const DeviceOffer& offer : offers) {
            add(offer.path, offer.description);
        }
        // A current device that is not among the offers, such as one unplugged or typed by hand,
        // is still listed and checked.
        if (!current.empty() && !current_listed) {
            add(current, QStringLiteral("choisi pour ce port"));
        }
        // The disabled notice appears only when the menu would otherwise hold nothing but «
        // Autre... ».
        if (offers.empty() && current.empty()) {
            menu.addAction(serial_ ? QStringLiteral("Aucun port série trouvé")
                                   : QStringLiteral("Aucun port parallèle trouvé"))
                ->setEnabled(false);
        }
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Autre...")), &QAction::triggered, this,
                &PortMenu::other);
        menu.exec(where);
    }

    void other() {
        QInputDialog dialog(window_);
        dialog.setWindowTitle(QStringLiteral("Autre périphérique"));
        dialog.setLabelText(
            QStringLiteral("Périphérique derrière « %1 » :").arg(port_caption(serial_, index_)));
        dialog.setTextValue(path_text(devices_.device(serial_, index_)));
        dialog.setOkButtonText(QStringLiteral("OK"));
        dialog.setCancelButtonText(QStringLiteral("Annuler"));
        // Room for a /dev/serial/by-id name.
        dialog.resize(dialog.fontMetrics().averageCharWidth() * 70, dialog.sizeHint().height());
        // Cancel, an empty entry or whitespace alone leaves the device as it is.
        if (dialog.exec() != QDialog::Accepted || dialog.textValue().trimmed().isEmpty()) {
            return;
        }
        const QString text = dialog.textValue();
        // The trimmed text is converted back to file-name bytes, the reverse of path_text.
        const std::string path = QFile::encodeName(text.trimmed()).toStdString();
        // A path naming an active console is refused before choose. The second arg fills %4. For
        // the second serial button the hint reads "--com2=<path>".
        if (const std::string console = devices_.console(path); !console.empty()) {
            QMessageBox::warning(
                window_, QStringLiteral("Console du système"),
                QStringLiteral("%1 est une console du système (%2) : le panneau ne l'ouvre que si "
                               "vous la nommez au lancement (panneau-ports --ports=kernel "
                               "--%3%4=%1).")
                    .arg(text.trimmed(), QString::fromStdString(console),
                         serial_ ? QStringLiteral("com") : QStringLiteral("lpt"))
                    .arg(index_ + 1));
            return;
        }
        choose(path);
    }

    void choose(const std::string& path) {
        // Choosing the current path again does nothing: no apply, no save, no tooltip change.
        if (path == devices_.device(serial_, index_)) {
            return;
        }
        std::optional<QString> why;
        // why is assigned only if PortDevices::choose returns. A failure raised inside it leaves
        // why empty and is left to guard_.
        guard_.execute([&] { why = devices_.choose(serial_, index_, path); });
        if (why) {
            errors_ << "panneau-ports: choix du périphérique non retenu pour les prochains "
                       "lancements : "
                    << why->toStdString() << std::endl;
        }
        button_->setToolTip(devices_.tooltip(serial_, index_));
        // Lets the no-device notice appear again should this button later be left with no device.
        no_device_told_ = false;
    }

    void clicked() {
        // clicked fires after the button has become checked. The notice does not undo that check.
        if (!devices_.device(serial_, index_).empty() || no_device_told_) {
            return;
        }
        no_device_told_ = true;
        const QString caption = port_caption(serial_, index_);
        QMessageBox::information(
            window_, QStringLiteral("Aucun périphérique"),
            QStringLiteral("Aucun %1 n'a été trouvé pour « %2 » : branchez-en un, puis "
                           "choisissez-le par un clic droit sur « %2 » ; les clics sur les "
                           "interrupteurs de ce port n'atteignent rien d'ici là.")
                .arg(serial_ ? QStringLiteral("port série") : QStringLiteral("port parallèle"),
                     caption));
    }

    QRadioButton* button_;
    bool serial_;
    std::size_t index_;
    PortDevices& devices_;
    AccessGuard& guard_;
    QWidget* window_;
    std::ostream& errors_;
    bool no_device_told_ = false;
};

}  // namespace

// Three passes, each giving com[i] and lpt[i] their own PortMenu with index i.
void install_port_menus(const std::array<QRadioButton*, 3>& com,
                        const std::array<QRadioButton*, 3>& lpt, PortDevices& devices,
                        AccessGuard& guard, QWidget* window, std::ostream& errors) {
    for (std::size_t i = 0; i < com.size(); ++i) {
        new PortMenu(com[i], true, i, devices, guard, window, errors);
        new PortMenu(lpt[i], false, i, devices, guard, window, errors);
    }
}

}  // namespace panneau::ui
