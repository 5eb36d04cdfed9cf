#include "frame_context.hpp"

#include <QPointer>

#include "messages.hpp"
#include "widgets.hpp"

namespace panneau::ui {

void connect_switch(Switch* switch_, Group groupe, int index, const FrameContext& context) {
    QObject::connect(switch_, &Switch::pressed_one, switch_, [switch_, groupe, index, context] {
        const auto etat = context.panel.switches.basculer(groupe, index);
        if (etat) {
            switch_->present(
                context.images.load(context.panel.switches.image_interrupteur(*etat), *etat),
                *etat == 1);
            const GroupWrite w = context.panel.switches.group_write(groupe);
            context.link.show(w.address, w.value);
        }
    });
    QObject::connect(switch_, &Switch::was_clicked, switch_, [switch_, groupe, context] {
        const GroupWrite w = context.panel.switches.group_write(groupe);
        QPointer<QWidget> row = switch_->parentWidget();
        const QString prefix = switch_->objectName().section(QLatin1Char('('), 0, 0);
        context.link.write(w, [row, prefix, w, context](const Failure* failure) {
            if (row.isNull()) {
                return;
            }
            for (Switch* s : row->findChildren<Switch*>()) {
                if (!s->objectName().startsWith(prefix + QLatin1Char('('))) {
                    continue;
                }
                if (failure == nullptr) {
                    const int bit = s->objectName().section(QLatin1Char('('), 1).chopped(1).toInt();
                    s->taken(((w.value >> bit) & 1) != 0);
                } else {
                    s->not_taken(QString::fromStdString(failure_message(*failure)));
                }
            }
            if (failure != nullptr) {
                context.guard.tell(*failure);
            }
        });
    });
}

}  // namespace panneau::ui
