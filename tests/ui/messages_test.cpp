// The sentences the user reads when an operation fails: what failed, the system's reason and
// what to do, for each kind of failure.

#include <QtTest>

#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "messages.hpp"

// Registers Failure with Qt's meta-type system, so that QTest::addColumn<Failure> and QFETCH can
// carry a whole Failure per row; without it the column declaration in the data function does not
// compile.
Q_DECLARE_METATYPE(panneau::Failure)

namespace panneau_test {
namespace {

using panneau::Failure;
using panneau::FailureKind;
using panneau::FileAccessFacts;

// A file `name` of `mode`, owned by root and group `group` (gid 20, members `members`), refused
// to alice (uid and group 1000), whose session has only her own group.
FileAccessFacts facts(std::string name, unsigned mode, std::string group,
                      std::vector<std::string> members = {}) {
    // The group id follows the group name: 0 for "root", 20 for any other. The process holds only
    // group 1000, so a user listed in `members` is a member on paper but not in the running
    // session, which is the case the "log in again" rows test.
    return {.name = std::move(name),
            .mode = mode,
            .owner = "root",
            .group_gid = group == "root" ? 0U : 20U,
            .group = std::move(group),
            .group_members = std::move(members),
            .process_groups = {1000},
            .user_uid = 1000,
            .user = "alice",
            .user_primary_gid = 1000};
}
using panneau::PortCall;

}  // namespace

// Table-driven checks of the user-facing sentences: each row builds a Failure, and the test looks
// for fragments in the text that panneau::ui::failure_message returns, rather than comparing the
// whole text.
class MessagesTest final : public QObject {
    Q_OBJECT

private slots:
    // Each row: a failure, then pieces its sentence must hold (and pieces it must not).
    void sentenceNamesWhatFailedTheReasonAndWhatToDo_data() {
        // The failure under test, passed whole to failure_message.
        QTest::addColumn<Failure>("failure");
        // Fragments that must each appear in the sentence, matched as substrings, so wording
        // around them may change.
        QTest::addColumn<QStringList>("pieces");
        // Fragments that must not appear: they catch advice given for the wrong kind of failure,
        // for example an usermod hint where no group can help.
        QTest::addColumn<QStringList>("missing_ones");
        // Builds the expected reason with strerror at run time, so the rows match whatever wording
        // the C library gives for an errno instead of a hard-coded text.
        const auto reason = [](int e) { return QString::fromUtf8(std::strerror(e)); };

        // Both routes to direct access failed: ioperm over the range 0x3F8..0x3FF with its own
        // errno, and the port device with another. The sentence must give each route with its own
        // reason in parentheses.
        QTest::newRow("direct access: ioperm and the port device both refused")
            << Failure{.kind = FailureKind::direct_binding,
                       .call = PortCall::SORTIE,
                       .address = 0x378,
                       .device = "/dev/port",
                       .errnum = ENOENT,
                       .ioperm_first = 0x3F8,
                       .ioperm_last = 0x3FF,
                       .ioperm_errnum = ENOSYS}
            << QStringList{QStringLiteral("Accès direct aux ports impossible"),
                           QStringLiteral("ioperm n'a pas donné accès aux ports 0x3F8 à 0x3FF (") +
                               reason(ENOSYS) + QStringLiteral(")"),
                           QStringLiteral("impossible d'ouvrir /dev/port (") + reason(ENOENT) +
                               QStringLiteral(")"),
                           QStringLiteral("root"), QStringLiteral("--ports=bench")}
            << QStringList{};
        // Only lockdown is set beyond the device: the sentence must name the lockdown mode in « »
        // quotes and say that even root is refused.
        QTest::newRow("direct access under a locked-down kernel")
            << Failure{.kind = FailureKind::direct_binding,
                       .device = "/dev/port",
                       .errnum = EPERM,
                       .lockdown = "integrity"}
            << QStringList{QStringLiteral("lockdown « integrity »"), QStringLiteral("même à root")}
            << QStringList{};
        // 0x1234 is outside every classic port, so the sentence must list the accepted serial and
        // parallel ranges.
        QTest::newRow("refused address")
            << Failure{.kind = FailureKind::refused_address,
                       .call = PortCall::ENTREE,
                       .address = 0x1234}
            << QStringList{QStringLiteral("Adresse 0x1234 refusée"), QStringLiteral("COM1 à COM3"),
                           QStringLiteral("LPT1 à LPT3")}
            << QStringList{};
        // 0x3F8 is a classic serial base, yet ENTREE is refused there. The sentence must say which
        // registers each call may use, relative to the base, and must not claim the port has 8
        // registers.
        QTest::newRow("refused call on a register of a classic port")
            << Failure{.kind = FailureKind::refused_address,
                       .call = PortCall::ENTREE,
                       .address = 0x3F8}
            << QStringList{QStringLiteral("Adresse 0x3F8 refusée pour ENTREE"),
                           QStringLiteral("n'écrit que le registre de contrôle modem (base + 4)"),
                           QStringLiteral("(base + 0, base + 2)"),
                           QStringLiteral("état modem (base + 6, une ligne à la fois)"),
                           QStringLiteral("état (base + 1)")}
            << QStringList{QStringLiteral("8 registres")};
        // SORTIE makes the sentence speak of writing ("Écriture"); the bound device and the
        // strerror of EIO follow.
        QTest::newRow("write error on a bound device")
            << Failure{.kind = FailureKind::input_output,
                       .call = PortCall::SORTIE,
                       .address = 0x378,
                       .device = "/dev/port",
                       .errnum = EIO}
            << QStringList{QStringLiteral("Écriture du port 0x378 par /dev/port impossible (") +
                           reason(EIO)}
            << QStringList{};
        // A line read such as CTS makes it a read ("Lecture") of the modem status address 0x3FE.
        QTest::newRow("read error on a bound device")
            << Failure{.kind = FailureKind::input_output,
                       .call = PortCall::CTS,
                       .address = 0x3FE,
                       .device = "/dev/port",
                       .errnum = EIO}
            << QStringList{QStringLiteral("Lecture du port 0x3FE")} << QStringList{};
        // Permission failure with no access facts: only a generic request for access, and no
        // parallel-port module named for a serial device.
        QTest::newRow("serial device that cannot be opened")
            << Failure{.kind = FailureKind::permission,
                       .call = PortCall::PortOpen,
                       .device = "/dev/ttyS0",
                       .errnum = EACCES}
            << QStringList{QStringLiteral("Impossible d'ouvrir le port série /dev/ttyS0 : ") +
                               reason(EACCES),
                           QStringLiteral("demandez-en l'accès")}
            << QStringList{QStringLiteral("ppdev")};
        // Path of the port helper, shared by every helper row below; q_helper is the same path as
        // a QString for building expected fragments.
        const std::string helper = "/usr/lib/x86_64-linux-gnu/panneau-ports/panneau-ports-io";
        const QString q_helper = QString::fromStdString(helper);
        // With `program` set, the advice must grant the right to the helper alone through setcap
        // on its full path, still offering root and the bench mode.
        QTest::newRow("direct access through panneau-ports-io, refused although it has the right")
            << Failure{.kind = FailureKind::direct_binding,
                       .device = "/dev/port",
                       .errnum = ENOENT,
                       .ioperm_first = 0x3F8,
                       .ioperm_last = 0x3FF,
                       .ioperm_errnum = ENOSYS,
                       .program = helper}
            << QStringList{QStringLiteral("Accès direct aux ports impossible"),
                           QStringLiteral("root"),
                           QStringLiteral("au seul programme panneau-ports-io : sudo setcap "
                                          "cap_sys_rawio+ep ") +
                               q_helper,
                           QStringLiteral("--ports=bench")}
            << QStringList{};
        // ENOENT on the helper: "introuvable", a hint that it belongs beside the window program,
        // and the bench fallback.
        QTest::newRow("panneau-ports-io missing")
            << Failure{.kind = FailureKind::helper_missing,
                       .call = PortCall::SORTIE,
                       .address = 0x378,
                       .errnum = ENOENT,
                       .program = helper}
            << QStringList{QStringLiteral("Le programme d'accès aux ports ") + q_helper +
                               QStringLiteral(" est introuvable (") + reason(ENOENT),
                           QStringLiteral("à côté de panneau-ports"),
                           QStringLiteral("--ports=bench")}
            << QStringList{};
        // EACCES with no access facts: only "cannot be launched" and a hint about the executable
        // bit.
        QTest::newRow("panneau-ports-io not executable")
            << Failure{.kind = FailureKind::helper_missing, .errnum = EACCES, .program = helper}
            << QStringList{q_helper + QStringLiteral(" ne peut pas être lancé (") + reason(EACCES),
                           QStringLiteral("exécutable")}
            << QStringList{};
        // Mode 0100750 is a regular file rwxr-x---, so only owner and group may run it. The user
        // is not listed in the group, so the sentence must show the mode string, name the group
        // and give usermod and the log-out step, but must not blame the executable bit or claim
        // membership.
        QTest::newRow("panneau-ports-io kept to a group the user is not in")
            << Failure{.kind = FailureKind::helper_missing,
                       .errnum = EACCES,
                       .program = helper,
                       .access = facts("panneau-ports-io", 0100750, "panneau-io")}
            << QStringList{QStringLiteral("(-rwxr-x--- root panneau-io)"),
                           QStringLiteral("seuls les membres du groupe « panneau-io » peuvent le "
                                          "lancer"),
                           QStringLiteral("sudo usermod -aG panneau-io $USER"),
                           QStringLiteral("fermez la session et reconnectez-vous")}
            << QStringList{QStringLiteral("exécutable"), QStringLiteral("Vous en êtes membre")};
        // Same file, but the user is listed in the group while the session lacks gid 20: the
        // sentence must say they are a member and only need to log in again, with no usermod.
        QTest::newRow("panneau-ports-io: joined the group since this session began")
            << Failure{.kind = FailureKind::helper_missing,
                       .errnum = EACCES,
                       .program = helper,
                       .access = facts("panneau-ports-io", 0100750, "panneau-io", {"alice"})}
            << QStringList{QStringLiteral("Vous en êtes membre"),
                           QStringLiteral("fermez la session et reconnectez-vous")}
            << QStringList{QStringLiteral("usermod")};
        // Mode 0100700 with group root: no group may run it, so the advice goes to the
        // administrator, and joining root is never proposed.
        QTest::newRow("panneau-ports-io that no group may run")
            << Failure{.kind = FailureKind::helper_missing,
                       .errnum = EACCES,
                       .program = helper,
                       .access = facts("panneau-ports-io", 0100700, "root")}
            << QStringList{QStringLiteral("aucun groupe ne peut le lancer"),
                           QStringLiteral("administrateur")}
            << QStringList{QStringLiteral("usermod"), QStringLiteral("groupe « root »")};
        // The helper ran but ioperm said EPERM and the device said EACCES. The sentence gives both
        // reasons and the exact setcap command; the trailing " ;" checks that the path ends the
        // command before the next clause.
        QTest::newRow("panneau-ports-io without the right: the exact command for it")
            << Failure{.kind = FailureKind::helper_without_right,
                       .call = PortCall::ENTREE,
                       .address = 0x379,
                       .device = "/dev/port",
                       .errnum = EACCES,
                       .ioperm_first = 0x3F8,
                       .ioperm_last = 0x3FF,
                       .ioperm_errnum = EPERM,
                       .program = helper}
            << QStringList{QStringLiteral("Le programme d'accès aux ports ") + q_helper +
                               QStringLiteral(" n'a pas le droit d'accès direct aux ports"),
                           QStringLiteral("ioperm n'a pas donné accès aux ports 0x3F8 à 0x3FF (") +
                               reason(EPERM),
                           QStringLiteral("impossible d'ouvrir /dev/port (") + reason(EACCES),
                           QStringLiteral("sudo setcap cap_sys_rawio+ep ") + q_helper +
                               QStringLiteral(" ;"),
                           QStringLiteral("root"),
                           QStringLiteral("--ports=bench")}
            << QStringList{};
        // A path with a space and a single quote must be shell-quoted: the whole path goes in
        // single quotes and each inner quote becomes '\'' (close, escaped quote, reopen), so the
        // command can be pasted as is.
        QTest::newRow("panneau-ports-io without the right, in a folder with a space and a quote")
            << Failure{.kind = FailureKind::helper_without_right,
                       .device = "/dev/port",
                       .errnum = EACCES,
                       .program = "/home/lea/l'atelier/mes outils/panneau-ports-io"}
            << QStringList{QStringLiteral(
                   "sudo setcap cap_sys_rawio+ep '/home/lea/l'\\''atelier/mes "
                   "outils/panneau-ports-io'")}
            << QStringList{};
        // program_end holds a signal number here, shown as "signal SIGSEGV". During a write the
        // port may not have been written, and the sentence says the next operation restarts the
        // helper.
        QTest::newRow("panneau-ports-io killed during a write")
            << Failure{.kind = FailureKind::helper_dead,
                       .call = PortCall::SORTIE,
                       .address = 0x378,
                       .program = helper,
                       .program_end = SIGSEGV}
            << QStringList{q_helper + QStringLiteral(" s'est arrêté (signal SIGSEGV) pendant "
                                                     "l'écriture du port 0x378"),
                           QStringLiteral("n'a peut-être pas été écrit"),
                           QStringLiteral("La prochaine opération le relancera.")}
            << QStringList{};
        // 3 << 8 is a wait status whose exit code (bits 8 to 15) is 3, so the sentence reads "code
        // de sortie 3"; during a read it says nothing was read.
        QTest::newRow("panneau-ports-io ended during a read")
            << Failure{.kind = FailureKind::helper_dead,
                       .call = PortCall::CTS,
                       .address = 0x3FE,
                       .program = helper,
                       .program_end = 3 << 8}
            << QStringList{QStringLiteral("s'est arrêté (code de sortie 3) pendant la lecture du "
                                          "port 0x3FE : rien n'a été lu.")}
            << QStringList{};
        // ETIMEDOUT together with SIGKILL means the helper was stopped for not answering, and the
        // sentence must say so rather than report a crash.
        QTest::newRow("panneau-ports-io no longer answering")
            << Failure{.kind = FailureKind::helper_dead,
                       .call = PortCall::DCD,
                       .address = 0x3FE,
                       .errnum = ETIMEDOUT,
                       .program = helper,
                       .program_end = SIGKILL}
            << QStringList{QStringLiteral("ne répondait plus et a été arrêté")} << QStringList{};
        // Kind "other" with only a text: the text must reach the sentence unchanged.
        QTest::newRow("failure known only by its text")
            << Failure{.kind = FailureKind::other, .text = "Panne du banc."}
            << QStringList{QStringLiteral("Panne du banc.")} << QStringList{};

        // The kernel's drivers: the device, the system's reason, what to do for each kind.
        QTest::newRow("unplugged serial adapter")
            << Failure{.kind = FailureKind::absent,
                       .call = PortCall::SORTIE,
                       .address = 0x3FC,
                       .device = "/dev/ttyUSB0",
                       .errnum = EIO}
            << QStringList{QStringLiteral("Impossible de régler DTR et RTS sur le port série "
                                          "/dev/ttyUSB0 : ") +
                               reason(EIO),
                           QStringLiteral("débranché"),
                           QStringLiteral("panneau-ports --list-ports")}
            << QStringList{QStringLiteral("ppdev")};
        // A missing parallel device must name both kernel modules to load, along with the
        // port-listing option.
        QTest::newRow("missing parallel port names the modules")
            << Failure{.kind = FailureKind::absent,
                       .call = PortCall::ENTREE,
                       .address = 0x279,
                       .device = "/dev/parport1",
                       .errnum = ENOENT}
            << QStringList{QStringLiteral("Impossible de lire l'état du port parallèle "
                                          "/dev/parport1 : ") +
                               reason(ENOENT),
                           QStringLiteral("--list-ports"), QStringLiteral("parport_pc"),
                           QStringLiteral("ppdev")}
            << QStringList{};
        // Mode 020660 is a character device crw-rw----, and the user is not in "dialout": name the
        // group, give usermod for it and the log-out step.
        QTest::newRow("permission names the owning group and how to join it")
            << Failure{.kind = FailureKind::permission,
                       .call = PortCall::CTS,
                       .address = 0x2FE,
                       .device = "/dev/ttyACM0",
                       .errnum = EACCES,
                       .access = facts("ttyACM0", 020660, "dialout")}
            << QStringList{QStringLiteral(
                               "Impossible de lire CTS sur le port série /dev/ttyACM0 : ") +
                               reason(EACCES),
                           QStringLiteral("groupe « dialout »"),
                           QStringLiteral("sudo usermod -aG dialout $USER"),
                           QStringLiteral("fermez la session et reconnectez-vous")}
            << QStringList{};
        // EPERM is handled like EACCES; the usermod command must carry whichever group owns the
        // device, here "uucp".
        QTest::newRow("serial device refused by its group")
            << Failure{.kind = FailureKind::permission,
                       .call = PortCall::CommPort,
                       .device = "/dev/ttyUSB1",
                       .errnum = EPERM,
                       .access = facts("ttyUSB1", 020660, "uucp")}
            << QStringList{QStringLiteral("Impossible d'ouvrir le port série /dev/ttyUSB1"),
                           QStringLiteral("sudo usermod -aG uucp $USER")}
            << QStringList{};
        // Mode 020600 with group root: only the administrator can open it. The advice is a udev
        // rule moving the device to a usable group, never usermod into root.
        QTest::newRow("root-only device: for the administrator, never join root")
            << Failure{.kind = FailureKind::permission,
                       .call = PortCall::PortOpen,
                       .device = "/dev/ttyS0",
                       .errnum = EACCES,
                       .access = facts("ttyS0", 020600, "root")}
            << QStringList{QStringLiteral("Seul l'administrateur a accès à ce périphérique "
                                          "(crw------- root root)"),
                           QStringLiteral("règle udev"),
                           QStringLiteral("KERNEL==\"ttyS0\", GROUP=\"dialout\", MODE=\"0660\"")}
            << QStringList{QStringLiteral("usermod"), QStringLiteral("groupe « root »")};
        // Mode 020640 lets the lp group only read, so a write is refused even to members. The
        // advice is a udev rule keeping GROUP="lp"; no usermod.
        QTest::newRow("parallel port no group may write: the lp group in the udev rule")
            << Failure{.kind = FailureKind::permission,
                       .call = PortCall::SORTIE,
                       .address = 0x378,
                       .device = "/dev/parport0",
                       .errnum = EACCES,
                       .access = facts("parport0", 020640, "lp")}
            << QStringList{QStringLiteral("(crw-r----- root lp)"),
                           QStringLiteral("KERNEL==\"parport0\", GROUP=\"lp\"")}
            << QStringList{QStringLiteral("usermod")};
        // The user is listed among the members but the session lacks the group, so only logging in
        // again is advised.
        QTest::newRow("member of the group, not yet in this session: log in again")
            << Failure{.kind = FailureKind::permission,
                       .call = PortCall::PortOpen,
                       .device = "/dev/ttyUSB0",
                       .errnum = EACCES,
                       .access = facts("ttyUSB0", 020660, "dialout", {"bob", "alice"})}
            << QStringList{QStringLiteral("Vous êtes membre du groupe « dialout »"),
                           QStringLiteral("fermez la session et reconnectez-vous")}
            << QStringList{QStringLiteral("usermod")};
        // Mode 020666 lets everyone open it, yet the system refused: the sentence must say the
        // bits allow it, and must not send the user to a group.
        QTest::newRow("refused although the bits allow it")
            << Failure{.kind = FailureKind::permission,
                       .call = PortCall::PortOpen,
                       .device = "/dev/ttyUSB0",
                       .errnum = EACCES,
                       .access = facts("ttyUSB0", 020666, "dialout")}
            << QStringList{QStringLiteral("vous l'ouvrent, mais le système le refuse")}
            << QStringList{QStringLiteral("usermod")};
        // No device and no errnum reason: address 0x2FC is read as the second serial button, named
        // « Com 2 », and the user is told to assign a device by right click.
        QTest::newRow("operation on a button with no device")
            << Failure{.kind = FailureKind::absent,
                       .call = PortCall::SORTIE,
                       .address = 0x2FC,
                       .errnum = ENOENT}
            << QStringList{QStringLiteral("Aucun périphérique n'est associé à « Com 2 »"),
                           QStringLiteral("clic droit")}
            << QStringList{};
        // EBUSY with holder lp0 on 0x37A, the parallel control register: the holder appears in
        // parentheses, and the advice is to unload the lp module.
        QTest::newRow("parallel port held by lp")
            << Failure{.kind = FailureKind::busy_,
                       .call = PortCall::SORTIE,
                       .address = 0x37A,
                       .device = "/dev/parport0",
                       .errnum = EBUSY,
                       .holder = "lp0"}
            << QStringList{QStringLiteral("Impossible d'écrire le registre de contrôle du port "
                                          "parallèle /dev/parport0 : ") +
                               reason(EBUSY),
                           QStringLiteral("(lp0)"), QStringLiteral("sudo rmmod lp")}
            << QStringList{};
        // Neither errnum nor holder: the sentence says the claim was not released in time; 0x3BC
        // is a parallel base, so the register named is the data lines.
        QTest::newRow("claim that did not come in time")
            << Failure{.kind = FailureKind::busy_,
                       .call = PortCall::SORTIE,
                       .address = 0x3BC,
                       .device = "/dev/parport2"}
            << QStringList{QStringLiteral("Impossible d'écrire les lignes de données du port "
                                          "parallèle /dev/parport2 : le port n'a pas été libéré à "
                                          "temps."),
                           QStringLiteral("lp")}
            << QStringList{};
        // A tty held by a named process: show the holder and ask to close it; module unloading is
        // never suggested.
        QTest::newRow("tty held by another program")
            << Failure{.kind = FailureKind::busy_,
                       .call = PortCall::PortOpen,
                       .device = "/dev/ttyUSB0",
                       .errnum = EBUSY,
                       .holder = "minicom, pid 4242"}
            << QStringList{QStringLiteral("Impossible d'ouvrir le port série /dev/ttyUSB0"),
                           QStringLiteral("(minicom, pid 4242)"), QStringLiteral("fermez-le")}
            << QStringList{QStringLiteral("rmmod")};
        // A parallel port held by another process through ppdev is treated like a held tty: close
        // it, no rmmod.
        QTest::newRow("parallel port held by another panel through ppdev")
            << Failure{.kind = FailureKind::busy_,
                       .call = PortCall::ENTREE,
                       .address = 0x379,
                       .device = "/dev/parport0",
                       .errnum = EBUSY,
                       .holder = "panneau-ports, pid 4242"}
            << QStringList{QStringLiteral("(panneau-ports, pid 4242)"), QStringLiteral("fermez-le")}
            << QStringList{QStringLiteral("rmmod")};
        // A local no-answer must not borrow the busy wording "libéré".
        QTest::newRow("device that does not answer")
            << Failure{.kind = FailureKind::no_answer,
                       .call = PortCall::CTS,
                       .address = 0x3FE,
                       .device = "/dev/ttyUSB0"}
            << QStringList{QStringLiteral("Impossible de lire CTS sur le port série /dev/ttyUSB0 : "
                                          "pas de réponse à temps."),
                           QStringLiteral("ne répond pas")}
            << QStringList{QStringLiteral("libéré")};
        // Another holder of the device lock is only a warning: the panel goes on, so "Impossible"
        // must not appear.
        QTest::newRow("device another program holds the lock of")
            << Failure{.kind = FailureKind::shared_device,
                       .device = "/dev/ttyUSB0",
                       .errnum = EWOULDBLOCK,
                       .holder = "minicom, pid 77"}
            << QStringList{QStringLiteral("/dev/ttyUSB0 est aussi utilisé par minicom, pid 77"),
                           QStringLiteral("le panneau continue")}
            << QStringList{QStringLiteral("Impossible")};
        // ENOTTY on a device that is not a tty: the reason, then the statement that it is no
        // serial port.
        QTest::newRow("device that is no tty")
            << Failure{.kind = FailureKind::other,
                       .call = PortCall::DCD,
                       .address = 0x3EE,
                       .device = "/dev/null",
                       .errnum = ENOTTY}
            << QStringList{QStringLiteral("Impossible de lire DCD sur le port série /dev/null : ") +
                               reason(ENOTTY),
                           QStringLiteral("n'est pas un port série")}
            << QStringList{};
        // Remote ports: the URL where a device is named, the reason, what to do, and that the
        // next operation connects again.
        const std::string url = "rfc2217://banc:2000";
        // Builds a remote failure on the URL: SORTIE gets 0x3FC, the modem control register, and
        // every other call gets 0x3FE, the modem status register; errnum and text default to
        // empty.
        const auto remote = [&url](FailureKind kind, PortCall call, int errnum = 0,
                                   std::string text = {}) {
            return Failure{
                .kind = kind,
                .call = call,
                .address = static_cast<std::int16_t>(call == PortCall::SORTIE ? 0x3FC : 0x3FE),
                .device = url,
                .errnum = errnum,
                .text = std::move(text)};
        };
        // Closing sentence expected in each remote row below except the stale one, which reports
        // old data and not a failure.
        const QString again = QStringLiteral("La prochaine opération se reconnectera.");
        // ECONNREFUSED: the server refuses, with a hint about the serial server program;
        // "débranché" belongs to local unplugs and must not appear.
        QTest::newRow("remote port: nobody listening")
            << remote(FailureKind::remote_refused, PortCall::SORTIE, ECONNREFUSED)
            << QStringList{QStringLiteral(
                               "Impossible de régler DTR et RTS sur le port série "
                               "rfc2217://banc:2000 : le serveur refuse la connexion (") +
                               reason(ECONNREFUSED) + QStringLiteral(")"),
                           QStringLiteral("ser2net"), again}
            << QStringList{QStringLiteral("débranché")};
        // With errnum 0 the reason comes from `text`, here a resolver message, quoted in
        // parentheses after "hôte injoignable".
        QTest::newRow("remote port: unknown host")
            << remote(FailureKind::remote_unreachable, PortCall::CTS, 0,
                      "Name or service not known")
            << QStringList{QStringLiteral("Impossible de lire CTS sur le port série "
                                          "rfc2217://banc:2000 : hôte injoignable (Name or service "
                                          "not known)"),
                           QStringLiteral("pare-feu"), again}
            << QStringList{};
        // TLS failure: the reason text is quoted, the sentence says the link never falls back to
        // plain text, and the CA-file option is offered.
        QTest::newRow("remote port: certificate refused, never plain text")
            << remote(FailureKind::remote_tls, PortCall::SORTIE, 0,
                      "certificat refusé : self-signed certificate")
            << QStringList{QStringLiteral("la connexion TLS a échoué (certificat refusé : "
                                          "self-signed certificate)"),
                           QStringLiteral("jamais en clair"), QStringLiteral("--ca=FICHIER"), again}
            << QStringList{};
        // With no errnum and no text, no empty parentheses "()" may be printed after the reason.
        QTest::newRow("remote port: connection dropped")
            << remote(FailureKind::remote_dropped, PortCall::CTS)
            << QStringList{QStringLiteral("le serveur a fermé la connexion."), again}
            << QStringList{QStringLiteral("()")};
        // A peer that does not speak the protocol: name the expected telnet(rfc2217) setting.
        QTest::newRow("remote port: not an RFC 2217 server")
            << remote(FailureKind::remote_not_rfc2217, PortCall::CTS)
            << QStringList{QStringLiteral("ne parle pas RFC 2217"),
                           QStringLiteral("telnet(rfc2217)"), again}
            << QStringList{};
        // A remote no-answer must not mention a cable, which only fits a local device.
        QTest::newRow("remote port: no answer")
            << remote(FailureKind::no_answer, PortCall::SORTIE)
            << QStringList{QStringLiteral("rfc2217://banc:2000 : pas de réponse à temps."), again}
            << QStringList{QStringLiteral("câble")};
        // remote_stale is a warning that the line state may be old, so it must never read as
        // "Impossible".
        QTest::newRow("remote port: state that may be old")
            << remote(FailureKind::remote_stale, PortCall::CTS)
            << QStringList{QStringLiteral(
                               "Le serveur de rfc2217://banc:2000 n'a pas envoyé à temps "
                               "l'état actuel des lignes"),
                           QStringLiteral("peut être ancien")}
            << QStringList{QStringLiteral("Impossible")};
    }
    // Runs each row: builds the sentence once, then checks fragments that must be present,
    // fragments that must be absent, and one rule shared by all rows.
    void sentenceNamesWhatFailedTheReasonAndWhatToDo() {
        QFETCH(Failure, failure);
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, missing_ones);
        // failure_message returns UTF-8 in a std::string; fromStdString keeps accented text such
        // as "Écriture" intact for the substring checks.
        const QString message = QString::fromStdString(panneau::ui::failure_message(failure));
        for (const QString& piece : pieces) {
            // On failure, prints the whole sentence and the missing fragment, so the wording can
            // be fixed without running a debugger.
            QVERIFY2(message.contains(piece),
                     qPrintable(message + QStringLiteral("\n  lacks: ") + piece));
        }
        // Absent fragments are checked after present ones, so one row can prove both the right
        // advice and the lack of the wrong one.
        for (const QString& piece : missing_ones) {
            QVERIFY2(!message.contains(piece),
                     qPrintable(message + QStringLiteral("\n  holds: ") + piece));
        }
        // The right is never to be given to the window program itself.
        static const QRegularExpression to_program(
            QStringLiteral("setcap cap_sys_rawio\\+ep \\S*panneau-ports(?![-\\w/])"));
        // The lookahead rejects a "panneau-ports" path followed by '-', a word character or '/'.
        // "setcap cap_sys_rawio+ep /x/panneau-ports-io" passes, since '-' follows, while
        // ".../panneau-ports" at the end of the command fails: the capability may only go to the
        // helper.
        QVERIFY2(!message.contains(to_program), qPrintable(message));
    }

    // Said at start by a window program that was given capabilities: which it gave up, and the
    // two commands that put the right where it belongs.
    void startedWithCapabilities_data() {
        // Whether the window program managed to drop the capabilities it was started with.
        QTest::addColumn<bool>("given_up");
        // The one fragment that differs between the two outcomes.
        QTest::addColumn<QString>("piece");
        // Dropped: the program says it gives them all up and goes on.
        QTest::newRow("given up") << true << QStringLiteral("il les abandonne toutes");
        // Not dropped: the program says it stops.
        QTest::newRow("could not be given up") << false << QStringLiteral("il s'arrête");
    }
    // Checks the start-up warning with fixed install paths, so the exact commands can be matched
    // whole.
    void startedWithCapabilities() {
        QFETCH(bool, given_up);
        QFETCH(QString, piece);
        // The first path is the window program, which loses its capabilities; the second is the
        // helper, which receives them.
        const QString message = QString::fromStdString(
            panneau::ui::capabilities_message(given_up, "/opt/pp/lib/panneau-ports/panneau-ports",
                                              "/opt/pp/lib/panneau-ports/panneau-ports-io"));
        // Both outcomes must give the setcap -r removal for the window program, closed by ")", and
        // the grant to the helper alone, with its full path inside parentheses.
        for (const QString& wanted :
             {piece, QStringLiteral("sudo setcap -r /opt/pp/lib/panneau-ports/panneau-ports)"),
              QStringLiteral("au seul programme panneau-ports-io (sudo setcap cap_sys_rawio+ep "
                             "/opt/pp/lib/panneau-ports/panneau-ports-io)")}) {
            // Prints the whole warning on failure, since any of the three fragments may be the one
            // missing.
            QVERIFY2(message.contains(wanted), qPrintable(message));
        }
    }
};

}  // namespace panneau_test

// Runs without a QApplication: these tests only build strings and open no widget or event loop.
QTEST_APPLESS_MAIN(panneau_test::MessagesTest)

#include "messages_test.moc"
