/*
 * Binds a panel switch to the core: a press flips that one switch and redraws it, and a click
 * writes its whole group through the access guard.
 */
#include "frame_context.hpp"

#include "widgets.hpp"

namespace panneau::ui {

void connect_switch(Switch* switch_, Group groupe, int index, const FrameContext& context) {
    QObject::connect(switch_, &Switch::pressed_one, switch_, [switch_, groupe, index, context] {
        const auto etat = context.panel.switches.basculer(groupe, index);
        // With no state back from the flip, the switch keeps the picture it has.
        if (etat) {
            switch_->present(
                context.images.load(context.panel.switches.image_interrupteur(*etat), *etat),
                *etat == 1);
        }
    });
    QObject::connect(switch_, &Switch::was_clicked, switch_, [groupe, context] {
        context.guard.execute([&] { context.panel.switches.ecrire_groupe(groupe); });
    });
}

}  // namespace panneau::ui
