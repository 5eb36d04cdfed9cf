/*
 * Turns a port `Failure` into one French message for the user, plus the startup warnings about
 * capabilities, root and consoles. `failure_message` sorts each failure by kind and device.
 * Refused addresses, direct binding and helper program failures are tested first, then I/O errors,
 * failures with no device, remote URLs and shared devices. Anything left goes to `device_failure`,
 * which builds "Impossible <operation> : <reason>." and adds advice. File paths and group names
 * placed in the suggested commands pass through `shell_word`, so each stays one word when pasted
 * into a shell.
 */
#include "messages.hpp"

#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "port_devices.hpp"
#include "port_map.hpp"
#include "rfc2217.hpp"

namespace panneau::ui {

namespace {

// The system's text for `errnum`, from `strerror`; its wording follows the C library's message
// locale.
std::string reason(int errnum) {
    return std::strerror(errnum);
}

// `text_` as one shell word: as it is when it holds nothing the shell reads specially.
std::string shell_word(const std::string& text_) {
    // A non-empty text made only of these characters needs no quoting. The empty string is quoted,
    // giving '' rather than nothing. For example, /usr/lib/panneau-ports-io stays as it is, while
    // "my port" becomes 'my port'.
    const bool simple = !text_.empty() && text_.find_first_not_of(
                                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789/._+-,:@") == std::string::npos;
    if (simple) {
        return text_;
    }
    std::string word = "'";
    for (const char c : text_) {
        // Inside single quotes a quote cannot be escaped, so each ' becomes '\'' (close, escaped
        // quote, reopen). For example, it's becomes 'it'\''s'.
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

// Both ways of opening the serial port count as an opening; such failures are described by the
// port, not by a register address.
bool serial_opening(const Failure& e) {
    return e.call == PortCall::PortOpen || e.call == PortCall::CommPort;
}

// What the operation was about to do, after "Impossible ".
std::string operation(const Failure& e, const std::optional<RegisterPlace>& p) {
    // An opening failure is told as an opening whatever place the caller passed.
    if (serial_opening(e)) {
        return "d'ouvrir le port série " + e.device;
    }
    // No known register at this address: only the device can be named.
    if (!p) {
        return "d'accéder à " + e.device;
    }
    // On a serial port, SORTIE is a write of the modem control register (DTR and RTS); any other
    // call is a read of the line that `call_name` names.
    if (is_serial(p->register_)) {
        return (e.call == PortCall::SORTIE ? std::string("de régler DTR et RTS")
                                           : std::string("de lire ") + call_name(e.call)) +
               " sur le port série " + e.device;
    }
    // On a parallel port, every call other than SORTIE is told as a status read.
    if (e.call != PortCall::SORTIE) {
        return "de lire l'état du port parallèle " + e.device;
    }
    // A write to the data register is told as a data write; a write to any other parallel register
    // is told as a write of the control register.
    return std::string(p->register_ == Register::data ? "d'écrire les lignes de données"
                                                      : "d'écrire le registre de contrôle") +
           " du port parallèle " + e.device;
}

// The command that adds the user to `group`.
std::string join_command(const std::string& group) {
    // Only the group is quoted; $USER is left for the user's own shell to expand.
    return "sudo usermod -aG " + shell_word(group) + " $USER";
}

// What to do when a device refused this user, from what the system says of it.
std::string device_access_advice(const std::optional<FileAccessFacts>& f, bool parallel) {
    // Without facts about the file, only a generic request for read and write access can be made.
    if (!f) {
        return "Ce périphérique vous est refusé : demandez-en l'accès en lecture et écriture.";
    }
    // The owner, group and mode text, in parentheses, goes into every specific piece of advice
    // below.
    const std::string bits = " (" + ownership_text(*f) + ")";
    // `access_advice` picks the case from the file facts and the read-write need. Each handled
    // case returns its own text.
    switch (access_advice(*f, NeededAccess::read_write)) {
        case AccessAdvice::join_group:
            return "Le groupe « " + f->group + " » a accès à ce périphérique" + bits +
                   " : ajoutez-vous à ce groupe (" + join_command(f->group) +
                   "), puis fermez la session et reconnectez-vous.";
        case AccessAdvice::log_in_again:
            return "Vous êtes membre du groupe « " + f->group +
                   " », qui a accès à ce périphérique" + bits +
                   ", mais cette session a été ouverte avant : fermez la session et "
                   "reconnectez-vous.";
        case AccessAdvice::administrator_only:
        case AccessAdvice::granted_to_nobody: {
            // The group suggested for the udev rule is lp for a parallel port and dialout for a
            // serial one. Both "administrator only" and "granted to nobody" get this same text.
            const std::string group = parallel ? "lp" : "dialout";
            return "Seul l'administrateur a accès à ce périphérique" + bits +
                   " : aucun groupe ne vous l'ouvre. Un administrateur peut le confier au groupe " +
                   group + " par une règle udev, par exemple la ligne KERNEL==\"" + f->name +
                   "\", GROUP=\"" + group +
                   "\", MODE=\"0660\" dans /etc/udev/rules.d/60-panneau-ports.rules, puis "
                   "sudo udevadm trigger ; sinon choisissez un autre port.";
        }
        // Here the rights would allow access, so the refusal is put down to an ACL or a security
        // module, in the text after the switch.
        case AccessAdvice::unexplained:
            break;
    }
    return "Les droits de ce périphérique" + bits +
           " vous l'ouvrent, mais le système le refuse (liste de contrôle d'accès, module de "
           "sécurité) : voyez avec l'administrateur.";
}

// What to do about a failure of a device, by its kind.
std::string advice(const Failure& e, bool parallel) {
    // An empty result means there is no advice, and `device_failure` then adds nothing after the
    // reason.
    switch (e.kind) {
        case FailureKind::absent: {
            std::string text_ =
                "Le périphérique n'existe pas ou a été débranché : branchez-le, ou choisissez-en "
                "un autre (avec --ports=kernel, par un clic droit sur le bouton du port ; "
                "« panneau-ports --list-ports » liste les ports de cette machine).";
            // The hint about loading the kernel modules is given only for parallel ports.
            if (parallel) {
                text_ +=
                    " Un port parallèle n'apparaît que si les modules parport_pc et ppdev sont "
                    "chargés (sudo modprobe -a parport_pc ppdev).";
            }
            return text_;
        }
        case FailureKind::permission:
            return device_access_advice(e.access, parallel);
        case FailureKind::busy_: {
            // The holder's name is added in parentheses only when it is known.
            const std::string who = e.holder.empty() ? "" : " (" + e.holder + ")";
            // A driver holds it by its name ("lp0"); programs are named "name, pid N".
            if (parallel && e.holder.find(", pid ") == std::string::npos) {
                return "Un autre pilote tient ce port" + who +
                       ", souvent le pilote d'impression lp : attendez la fin de l'impression, "
                       "ou retirez ce pilote (sudo rmmod lp), puis recommencez.";
            }
            return "Un autre programme tient ce port" + who + " : fermez-le, puis recommencez.";
        }
        case FailureKind::no_answer:
            return "Le périphérique ne répond pas : le panneau continue, et l'opération se fera "
                   "s'il répond plus tard. Vérifiez le câble et l'adaptateur.";
        // For the remaining kinds, ENOTTY or EINVAL is read as "this device is the wrong kind of
        // port".
        default:
            if (e.errnum == ENOTTY || e.errnum == EINVAL) {
                return std::string("Ce périphérique n'est pas ") +
                       (parallel ? "un port parallèle (/dev/parportN, module ppdev)"
                                 : "un port série (tty)") +
                       " : choisissez-en un autre (« panneau-ports --list-ports » liste les "
                       "ports de cette machine).";
            }
            return {};
    }
}

// A failure of a device reached through the kernel: what failed, the system's reason, what to do.
std::string device_failure(const Failure& e) {
    // An opening failure is placed on modem control of port 0, so it counts as serial. Other
    // failures use the place found for their address, which may be none.
    const auto p = serial_opening(e)
                       ? std::optional<RegisterPlace>{RegisterPlace{Register::modem_control, 0}}
                       : register_place(e.address);
    // For example: "Impossible de lire l'état du port parallèle /dev/parport0 : " followed by the
    // reason.
    std::string message = "Impossible " + operation(e, p) + " : ";
    // The system's reason comes first when there is one. Without it, a no_answer failure is a
    // timeout, and anything else is a port that was not released in time.
    if (e.errnum != 0) {
        message += reason(e.errnum);
    } else if (e.kind == FailureKind::no_answer) {
        message += "pas de réponse à temps";
    } else {
        message += "le port n'a pas été libéré à temps";
    }
    message += ".";
    // Parallel advice needs a known place that is not serial; a failure with no place gets the
    // serial wording.
    const std::string what_to_do = advice(e, p && !is_serial(p->register_));
    if (!what_to_do.empty()) {
        message += " " + what_to_do;
    }
    return message;
}

// A failure of a remote port (an RFC 2217 server; the device is its URL): what failed, why, what
// to do. The next operation connects again.
std::string remote_failure(const Failure& e) {
    // A stale state is told before anything else, with no operation phrase and no reconnect line.
    if (e.kind == FailureKind::remote_stale) {
        return "Le serveur de " + e.device +
               " n'a pas envoyé à temps l'état actuel des lignes : les voyants montrent le dernier "
               "état reçu, qui peut être ancien. Refaites une acquisition dans un moment.";
    }
    // An opening has no register place, so it is told as "Impossible de joindre <URL>".
    const auto p = serial_opening(e) ? std::nullopt : register_place(e.address);
    std::string what =
        (p ? "Impossible " + operation(e, p) : "Impossible de joindre " + e.device) + " : ";
    // `details` and `text_` are each wrapped in parentheses and are empty when absent. The TLS
    // case puts the text before the system reason.
    const std::string details = e.errnum != 0 ? " (" + reason(e.errnum) + ")" : std::string{};
    const std::string text_ = e.text.empty() ? std::string{} : " (" + e.text + ")";
    // Every remote kind handled below ends with this line about reconnecting; the default case
    // does not.
    const char* again = " La prochaine opération se reconnectera.";
    switch (e.kind) {
        case FailureKind::remote_refused:
            return what + "le serveur refuse la connexion" + details +
                   ". Aucun serveur RFC 2217 n'écoute à cette adresse : vérifiez que ser2net (ou "
                   "un autre serveur) tourne sur cet hôte et sert ce port TCP." +
                   again;
        case FailureKind::remote_unreachable:
            return what + "hôte injoignable" + details + text_ +
                   ". Vérifiez le nom de l'hôte, le réseau et un éventuel pare-feu." + again;
        case FailureKind::remote_tls:
            return what + "la connexion TLS a échoué" + text_ + details +
                   ". Le panneau ne continue jamais en clair : vérifiez le certificat du serveur "
                   "(son nom, ses dates) et l'autorité qui l'a signé (--ca=FICHIER, sinon le "
                   "magasin de certificats du système)." +
                   again;
        case FailureKind::remote_dropped:
            return what + "le serveur a fermé la connexion" + details +
                   ". Il s'est peut-être arrêté ou a redémarré." + again;
        case FailureKind::remote_not_rfc2217:
            return what +
                   "le serveur ne parle pas RFC 2217 (option Telnet COM-PORT-OPTION refusée ou "
                   "réponse incompréhensible). Vérifiez le port TCP : avec ser2net, l'accepteur "
                   "doit être telnet(rfc2217),tcp,..." +
                   again;
        case FailureKind::no_answer:
            return what + "pas de réponse à temps" + text_ +
                   ". Le serveur ou le réseau ne répond pas : le panneau continue." + again;
        // The default case uses the failure's own text, else the system's reason.
        default:
            return what + (e.text.empty() ? reason(e.errnum) : e.text) + ".";
    }
}

// When the failure names no program, the helper's usual name stands in.
std::string helper_name(const Failure& e) {
    return e.program.empty() ? std::string("panneau-ports-io") : e.program;
}

// What ioperm and the port device answered.
std::string binding_refusal(const Failure& e) {
    // The ioperm refusal appears only with a nonzero ioperm errnum, and the device refusal only
    // with a device named; both are joined by ", et ". With neither, the result is empty.
    std::string what_failed;
    if (e.ioperm_errnum != 0) {
        what_failed = "ioperm n'a pas donné accès aux ports " + hex_address(e.ioperm_first) +
                      " à " + hex_address(e.ioperm_last) + " (" + reason(e.ioperm_errnum) + ")";
    }
    if (!e.device.empty()) {
        what_failed += (what_failed.empty() ? "" : ", et ") + std::string("impossible d'ouvrir ") +
                       e.device + " (" + reason(e.errnum) + ")";
    }
    return what_failed;
}

// The closing advice shared by every binding and helper message.
const char* const bench = "utilisez le banc simulé avec --ports=bench.";

std::string direct_binding(const Failure& e) {
    std::string message = "Accès direct aux ports impossible : " + binding_refusal(e) + ".";
    // A locked-down kernel refuses even root, so only the bench is offered. It is tested before
    // the other cases.
    if (!e.lockdown.empty()) {
        return message + " Le noyau est verrouillé (lockdown « " + e.lockdown +
               " ») et refuse l'accès direct aux ports même à root. Sur cette machine, " + bench;
    }
    // With no helper program named, setcap has nothing to name, so only root or the bench are
    // suggested.
    if (e.program.empty()) {
        return message + " Lancez le panneau en root, ou " + bench;
    }
    return message +
           " Lancez le panneau en root, ou donnez le droit d'accès direct aux ports au seul "
           "programme panneau-ports-io : " +
           setcap_command(e.program) + " ; sinon " + bench;
}

std::string helper_without_right(const Failure& e) {
    return "Le programme d'accès aux ports " + helper_name(e) +
           " n'a pas le droit d'accès direct aux ports : " + binding_refusal(e) +
           ". Donnez-lui ce droit, à lui seul et une fois après chaque installation ou "
           "compilation : " +
           setcap_command(e.program) + " ; ou lancez le panneau en root, ou " + bench;
}

std::string helper_missing(const Failure& e) {
    const std::string range_start = "Le programme d'accès aux ports " + helper_name(e);
    // ENOENT: the helper file is not there at all.
    if (e.errnum == ENOENT) {
        return range_start + " est introuvable (" + reason(e.errnum) +
               ") : il s'installe à côté de panneau-ports. Réinstallez le panneau, ou " + bench;
    }
    // A refusal to execute comes with group advice only when facts about the file came with the
    // failure. The "unexplained" and "granted to nobody" cases fall through to the generic text.
    if (e.errnum == EACCES && e.access) {
        const FileAccessFacts& f = *e.access;
        const std::string refused = range_start + " vous est refusé (" + ownership_text(f) + ")";
        switch (access_advice(f, NeededAccess::execute)) {
            case AccessAdvice::join_group:
                return refused + " : seuls les membres du groupe « " + f.group +
                       " » peuvent le lancer. Ajoutez-vous à ce groupe (" + join_command(f.group) +
                       "), puis fermez la session et reconnectez-vous ; sinon " + bench;
            case AccessAdvice::log_in_again:
                return refused + " : seuls les membres du groupe « " + f.group +
                       " » peuvent le lancer. Vous en êtes membre, mais cette session a été "
                       "ouverte avant : fermez la session et reconnectez-vous ; sinon " +
                       bench;
            case AccessAdvice::administrator_only:
                return refused +
                       " : aucun groupe ne peut le lancer. Un administrateur peut le réserver "
                       "à un groupe dont vous êtes membre (README, « Privileges ») ; sinon " +
                       bench;
            case AccessAdvice::unexplained:
            case AccessAdvice::granted_to_nobody:
                break;
        }
    }
    // Any other cause: the system's reason and a check that the file is executable.
    return range_start + " ne peut pas être lancé (" + reason(e.errnum) +
           "). Vérifiez qu'il est exécutable ou réinstallez le panneau ; sinon " + bench;
}

std::string helper_dead(const Failure& e) {
    std::string comment = "s'est arrêté";
    // ETIMEDOUT marks a helper that was stopped for not answering. Otherwise `program_end` is read
    // as a wait status, and a negative value adds no detail.
    if (e.errnum == ETIMEDOUT) {
        comment = "ne répondait plus et a été arrêté";
    } else if (e.program_end >= 0 && WIFSIGNALED(e.program_end)) {
        // `sigabbrev_np` gives the name without "SIG", or null for an unknown number, in which
        // case the number is shown. For example, signal 9 gives "SIGKILL".
        const char* name = ::sigabbrev_np(WTERMSIG(e.program_end));
        comment += " (signal " +
                   (name != nullptr ? "SIG" + std::string(name)
                                    : std::to_string(WTERMSIG(e.program_end))) +
                   ")";
    } else if (e.program_end >= 0 && WIFEXITED(e.program_end)) {
        comment += " (code de sortie " + std::to_string(WEXITSTATUS(e.program_end)) + ")";
    }
    // A write that was cut off may not have reached the port, so it is worded more cautiously than
    // a read.
    const bool writing = e.call == PortCall::SORTIE;
    return "Le programme d'accès aux ports " + helper_name(e) + " " + comment + " pendant " +
           (writing ? "l'écriture" : "la lecture") + " du port " +
           hex_address(static_cast<std::uint16_t>(e.address)) + " : " +
           (writing ? "l'octet n'a peut-être pas été écrit." : "rien n'a été lu.") +
           " La prochaine opération le relancera.";
}

// "0x3F8, 0x2F8, 0x3E8": the bases of three ports.
std::string bases(const std::array<ClassicPort, 3>& ports) {
    std::string text;
    for (const ClassicPort& p : ports) {
        // The separator goes before every base except the first.
        text += (text.empty() ? "" : ", ") + hex_address(static_cast<std::uint16_t>(p.base));
    }
    return text;
}

// An operation on a port button that has no device behind it.
std::string no_device(const Failure& e) {
    // An opening has no register place, so the text speaks of "the chosen serial port". Otherwise
    // it names the button by its caption.
    const auto p = serial_opening(e) ? std::nullopt : register_place(e.address);
    const std::string button =
        p ? "« " + port_caption(is_serial(p->register_), p->port).toStdString() + " »"
          : std::string("au port série choisi");
    // The "à " is added only before a button caption; the other wording already carries its own
    // "au".
    return "Aucun périphérique n'est associé " + std::string(p ? "à " : "") + button +
           " : aucun port libre de ce genre n'a été trouvé sur cette machine (les consoles du "
           "système ne sont jamais choisies d'office). Branchez-en un, puis choisissez-le par un "
           "clic droit sur le bouton du port (ou au lancement, avec --com1= à --lpt3=).";
}

}  // namespace

std::string failure_message(const Failure& e) {
    // The address is shown as unsigned 16 bits, whatever its signed value.
    const auto address = static_cast<std::uint16_t>(e.address);
    // A refused address is told as such before any other test, whatever the device.
    if (e.kind == FailureKind::refused_address) {
        // What served_call lets through, in words.
        return "Adresse " + hex_address(address) + " refusée" +
               (e.call == PortCall::none ? std::string()
                                         : " pour " + std::string(call_name(e.call))) +
               " : le panneau n'écrit que le registre de contrôle modem (base + 4) des ports COM1 "
               "à COM3 (" +
               bases(com_ports) +
               ") et les registres de données et de contrôle (base + 0, base + 2) des ports LPT1 "
               "à LPT3 (" +
               bases(lpt_ports) +
               ") ; il ne lit que leur registre d'état modem (base + 6, une ligne à la fois) et "
               "leur registre d'état (base + 1).";
    }
    // These four kinds about direct access and the helper program have builders of their own;
    // every other kind goes on to the tests below.
    switch (e.kind) {
        case FailureKind::direct_binding:
            return direct_binding(e);
        case FailureKind::helper_without_right:
            return helper_without_right(e);
        case FailureKind::helper_missing:
            return helper_missing(e);
        case FailureKind::helper_dead:
            return helper_dead(e);
        default:
            break;
    }
    // An I/O error names the address, the device and the system's reason, with no advice.
    if (e.kind == FailureKind::input_output) {
        return std::string(e.call == PortCall::SORTIE ? "Écriture" : "Lecture") + " du port " +
               hex_address(address) + " par " + e.device + " impossible (" + reason(e.errnum) +
               ").";
    }
    // A failed call with no device behind its button gets the "no device" text. Any other failure
    // without a device is shown by its own text.
    if (e.device.empty() && e.kind == FailureKind::absent && e.call != PortCall::none) {
        return no_device(e);
    }
    if (e.device.empty()) {
        return e.text;
    }
    // Remote URLs are tested before the shared-device case, so a remote port never gets the
    // shared-device text.
    if (is_remote(e.device)) {
        return remote_failure(e);
    }
    if (e.kind == FailureKind::shared_device) {
        return "Le périphérique " + e.device + " est aussi utilisé par " +
               (e.holder.empty() ? std::string("un autre programme") : e.holder) +
               " (il en tient le verrou) : le panneau continue, mais vous agissez tous deux sur "
               "les mêmes lignes.";
    }
    // Every remaining failure of a local device gets the "Impossible ..." form with advice.
    return device_failure(e);
}

}  // namespace panneau::ui

namespace panneau::ui {

// When the capabilities were not given up, the text says the program stops. Otherwise it says they
// were dropped. Both suggest removing them with setcap -r.
std::string capabilities_message(bool given_up, const std::string& program,
                                 const std::string& helper) {
    // When the program path is unknown, the program's usual name is used in the command.
    const std::string removal =
        "sudo setcap -r " + shell_word(program.empty() ? "panneau-ports" : program);
    const std::string right_granted =
        "le droit d'accès direct aux ports appartient au seul programme "
        "panneau-ports-io (" +
        setcap_command(helper) + ")";
    if (!given_up) {
        return "ce programme a été lancé avec des capacités du noyau et n'a pas pu les "
               "abandonner : il s'arrête. Retirez-les (" +
               removal + ") ; " + right_granted + ".";
    }
    return "ce programme a été lancé avec des capacités du noyau (posées par setcap) : il les "
           "abandonne toutes avant d'ouvrir sa fenêtre. Retirez-les (" +
           removal + ") : " + right_granted + ".";
}

// `through` names the way root was reached. The helper part is included only when the helper was
// started before the switch.
std::string root_left_message(const std::string& user, unsigned uid, const char* through,
                              bool helper_started) {
    return std::string("lancé en root par ") + through + " : " +
           (helper_started ? "panneau-ports-io a été démarré avec les droits de root, puis le "
                             "panneau continue"
                           : "le panneau continue") +
           " en tant que « " + user + " » (uid " + std::to_string(uid) +
           ") avant d'ouvrir sa fenêtre : l'interface graphique ne tourne jamais en root.";
}

std::string root_switch_failed_message(const char* through, const std::string& reason) {
    return std::string("lancé en root par ") + through +
           ", le panneau ne peut pas redevenir l'utilisateur qui l'a lancé (" + reason +
           ") : il s'arrête plutôt que d'ouvrir sa fenêtre en root.";
}

std::string root_kept_message() {
    return "attention : lancé en root sans que l'on sache par qui (ni SUDO_UID ni PKEXEC_UID) : "
           "le panneau garde tous les droits de root, son interface graphique aussi. Lancez-le "
           "plutôt en utilisateur ordinaire : seul son programme d'accès aux ports a besoin "
           "d'un droit, pour --ports=io.";
}

std::string root_not_needed_message() {
    return "--ports=kernel n'a pas besoin de root : ajoutez-vous au groupe propriétaire des "
           "périphériques (souvent dialout pour les ports série, lp pour les ports parallèles : "
           "sudo usermod -aG dialout,lp $USER), puis fermez la session et reconnectez-vous.";
}

}  // namespace panneau::ui

namespace panneau::ui {

// Grants cap_sys_rawio as effective and permitted to the helper file, quoted as one word. When no
// path is given, the helper's usual name is used.
std::string setcap_command(const std::string& path) {
    return "sudo setcap cap_sys_rawio+ep " +
           shell_word(path.empty() ? std::string("panneau-ports-io") : path);
}

// `option` is the command-line prefix that named the console, such as "--com1=", so the user sees
// which setting caused the warning.
std::string console_warning(const std::string& option, const std::string& path,
                            const std::string& console) {
    return "attention : " + path + " est une console du système (" + console +
           ") ; le panneau l'ouvre parce que " + option +
           " la nomme, et ce qu'il règle (DTR, RTS) touche cette console.";
}

}  // namespace panneau::ui
