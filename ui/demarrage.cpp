/*
 * Prepares the process and the Qt application for a start that can end cleanly. The standard
 * descriptors are made valid and the signals for broken pipes and oversized files are ignored.
 * While QApplication is being constructed, every toolkit message is held back under a mutex. A
 * fatal message ends the program with a French message naming the platform and display that
 * failed. Otherwise the held messages are replayed, in order, to the handler that was installed
 * before.
 */
#include "demarrage.hpp"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace panneau::ui {

void preparer_processus() {
    // If a standard descriptor is closed, a file opened later would take its number, and output
    // meant for standard error would land in that file; /dev/null keeps 0 to 2 taken.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number: `fd` itself, the ones below being open already.
            const int nul = open("/dev/null", O_RDWR);
            // When `nul` already equals `fd`, the descriptor is in place and is kept open.
            if (nul >= 0 && nul != fd) {
                dup2(nul, fd);
                close(nul);
            }
        }
    }
    // With these two ignored, writing to a closed pipe or beyond the file size limit fails with an
    // error the caller can report, instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

namespace {

// A message of the toolkit held back while the application starts.
struct MessageRetenu {
    QtMsgType type;
    QByteArray categorie;
    QByteArray fichier;
    QByteArray fonction;
    int ligne;
    QString texte;
};

std::mutex retenus_verrou;
std::vector<MessageRetenu> retenus;

// What to say when the toolkit could not start on a display: for the usual X11 platform that
// could not connect, which display was tried; otherwise the platform, with the toolkit's own
// words.
std::string message_sans_affichage(const QString& fatal) {
    // An unset or empty QT_QPA_PLATFORM is treated as "xcb".
    QString plateforme = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (plateforme.isEmpty()) {
        plateforme = QStringLiteral("xcb");
    }
    bool connexion_refusee = false;
    // Runs inside `retenir`, which already holds `retenus_verrou`, so `retenus` is read under the
    // lock.
    for (const MessageRetenu& m : retenus) {
        connexion_refusee = connexion_refusee ||
                            (m.categorie == "qt.qpa.xcb" &&
                             m.texte.startsWith(QStringLiteral("could not connect to display")));
    }
    const QByteArray display = qgetenv("DISPLAY");
    // Only an xcb platform with a held "could not connect" message gets the short explanation
    // about DISPLAY. Every other case lists what Qt said.
    if (plateforme.startsWith(QStringLiteral("xcb")) && connexion_refusee) {
        if (display.isEmpty()) {
            return "panneau-ports: aucun affichage : la variable DISPLAY est vide ou absente ; "
                   "lancez le panneau depuis une session graphique\n";
        }
        return "panneau-ports: impossible d'ouvrir l'affichage « " + display.toStdString() +
               " » (variable DISPLAY) : aucun serveur X n'y répond, ou il refuse la connexion\n";
    }
    std::string texte = "panneau-ports: impossible d'ouvrir un affichage avec la plateforme « " +
                        plateforme.toStdString() + " »";
    if (plateforme.startsWith(QStringLiteral("xcb"))) {
        texte += ", affichage « " + display.toStdString() + " » (variable DISPLAY)";
    } else if (plateforme.startsWith(QStringLiteral("wayland"))) {
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        // An unset WAYLAND_DISPLAY is reported as "wayland-0".
        texte += ", affichage « " + (wayland.isEmpty() ? "wayland-0" : wayland.toStdString()) +
                 " » (variable WAYLAND_DISPLAY)";
    }
    texte += " ; Qt répond :\n";
    for (const MessageRetenu& m : retenus) {
        // Messages of the "default" category are shown without a prefix.
        texte += "  " + (m.categorie == "default" ? "" : m.categorie.toStdString() + ": ") +
                 m.texte.toStdString() + "\n";
    }
    // With nothing held back, only the first line of the fatal text is shown.
    if (retenus.empty()) {
        texte += "  " + fatal.section(QLatin1Char('\n'), 0, 0).toStdString() + "\n";
    }
    return texte;
}

void retenir(QtMsgType type, const QMessageLogContext& contexte, const QString& texte) {
    const std::lock_guard verrou(retenus_verrou);
    if (type == QtFatalMsg) {
        // Only the platform's start makes the toolkit give up here: no display.
        std::fputs(message_sans_affichage(texte).c_str(), stderr);
        std::fflush(stderr);
        // `_Exit` ends the process at once with status 1, running no exit handlers or destructors.
        std::_Exit(1);
    }
    retenus.push_back({type, QByteArray(contexte.category), QByteArray(contexte.file),
                       QByteArray(contexte.function), contexte.line, texte});
}

}  // namespace

std::unique_ptr<QApplication> ouvrir_application(int& argc, char** argv) {
    // The previous handler is saved so it can be restored and can receive the held messages.
    const QtMessageHandler precedent = qInstallMessageHandler(retenir);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(precedent);
    std::vector<MessageRetenu> messages;
    {
        const std::lock_guard verrou(retenus_verrou);
        // Swapping under the lock empties `retenus` and leaves the replay working on a private
        // copy.
        messages.swap(retenus);
    }
    for (const MessageRetenu& m : messages) {
        // The context's strings point into `m`, which stays alive for the call. A file or function
        // that was null when held is given back as null.
        const QMessageLogContext contexte(
            m.fichier.isNull() ? nullptr : m.fichier.constData(), m.ligne,
            m.fonction.isNull() ? nullptr : m.fonction.constData(), m.categorie.constData());
        precedent(m.type, contexte, m.texte);
    }
    return application;
}

std::string dossier_programme(std::string dossier_du_systeme) {
    if (dossier_du_systeme.empty()) {
        // An empty directory from the system is replaced by the executable's directory, in the
        // file-name encoding. This needs the application object to exist.
        return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    }
    return dossier_du_systeme;
}

}  // namespace panneau::ui
