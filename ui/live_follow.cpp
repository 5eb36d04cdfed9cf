/*
 * Helpers for a frame's "Acquisition" button: the text of a live lamp's change count, the button's
 * context menu, made once and found again on later calls, and the checkable live-mode entry put in
 * that menu.
 */
#include "live_follow.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>

namespace panneau::ui {

// The plural is used for every count but 1: 0 gives « CTS : 0 changements », 1 gives « CTS : 1
// changement ».
QString changes_text(const char* line_name, std::uint32_t changes) {
    return QStringLiteral("%1 : %2 %3")
        .arg(QString::fromUtf8(line_name))
        .arg(changes)
        .arg(changes == 1 ? QStringLiteral("changement") : QStringLiteral("changements"));
}

QMenu* acquisition_menu(QPushButton* button) {
    // Nameless: it is no control of the window's layout.
    if (auto* menu = button->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        return menu;
    }
    // Reached only when the button has no direct unnamed QMenu child, so every later call returns
    // this same menu.
    auto* menu = new QMenu(button);
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(button, &QWidget::customContextMenuRequested, menu,
                     [button, menu](const QPoint& at) { menu->popup(button->mapToGlobal(at)); });
    // The keyboard's ways to the same menu, at the button.
    auto* keys = new QAction(button);
    keys->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
    // With WidgetShortcut the keys work only while the button has focus, and they open the menu
    // under the button's lower-left corner.
    keys->setShortcutContext(Qt::WidgetShortcut);
    button->addAction(keys);
    QObject::connect(keys, &QAction::triggered, menu, [button, menu] {
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    return menu;
}

void add_live_entry(QMenu* menu, bool on, std::function<void(bool)> toggled) {
    QAction* live = menu->addAction(QStringLiteral("En continu"));
    live->setObjectName(QStringLiteral("live"));
    live->setCheckable(true);
    live->setChecked(on);
    live->setToolTip(QStringLiteral("Les voyants suivent les lignes à chaque changement"));
    QObject::connect(live, &QAction::toggled, menu, std::move(toggled));
}

}  // namespace panneau::ui
