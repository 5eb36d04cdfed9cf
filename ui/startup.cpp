/*
 * Prepares the process and starts the toolkit. prepare_process() opens closed standard descriptors
 * on /dev/null and ignores two signals. open_application() installs hold() as the toolkit's
 * message handler while QApplication is built, so messages pile up in `held` under `held_lock`. A
 * fatal one ends the program with a French explanation built from them; otherwise they are
 * replayed to the handler that was in place before. program_dir() falls back on the toolkit's idea
 * of the program folder.
 */
#include "startup.hpp"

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

void prepare_process() {
    for (int fd = 0; fd <= 2; ++fd) {
        // F_GETFD fails with EBADF when the number is not open; any other outcome leaves the
        // descriptor alone.
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number: `fd` itself, the ones below being open already.
            const int nul = open("/dev/null", O_RDWR);
            // When open() fails the descriptor stays closed; if the number somehow differs, it is
            // copied onto `fd` and the extra descriptor closed so none leaks.
            if (nul >= 0 && nul != fd) {
                dup2(nul, fd);
                close(nul);
            }
        }
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

namespace {

// A message of the toolkit held back while the application starts.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QByteArray file;
    QByteArray func;
    int line_;
    QString text_;
};

std::mutex held_lock;
std::vector<HeldMessage> held;

// What to say when the toolkit could not start on a display: for the usual X11 platform that
// could not connect, which display was tried; otherwise the platform, with the toolkit's own
// words.
std::string no_display_message(const QString& fatal) {
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.isEmpty()) {
        platform = QStringLiteral("xcb");
    }
    bool refused_connection = false;
    // Every held message is scanned; one refusal from the xcb plugin is enough.
    for (const HeldMessage& m : held) {
        refused_connection = refused_connection ||
                             (m.category == "qt.qpa.xcb" &&
                              m.text_.startsWith(QStringLiteral("could not connect to display")));
    }
    const QByteArray display = qgetenv("DISPLAY");
    // Both conditions are needed. For example, with QT_QPA_PLATFORM unset, DISPLAY set to ":1" and
    // that refusal held, the message names « :1 ». With DISPLAY empty, it says so instead.
    if (platform.startsWith(QStringLiteral("xcb")) && refused_connection) {
        if (display.isEmpty()) {
            return "panneau-ports: aucun affichage : la variable DISPLAY est vide ou absente ; "
                   "lancez le panneau depuis une session graphique\n";
        }
        return "panneau-ports: impossible d'ouvrir l'affichage « " + display.toStdString() +
               " » (variable DISPLAY) : aucun serveur X n'y répond, ou il refuse la connexion\n";
    }
    std::string text_ = "panneau-ports: impossible d'ouvrir un affichage avec la plateforme « " +
                        platform.toStdString() + " »";
    if (platform.startsWith(QStringLiteral("xcb"))) {
        text_ += ", affichage « " + display.toStdString() + " » (variable DISPLAY)";
    } else if (platform.startsWith(QStringLiteral("wayland"))) {
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        text_ += ", affichage « " + (wayland.isEmpty() ? "wayland-0" : wayland.toStdString()) +
                 " » (variable WAYLAND_DISPLAY)";
    }
    text_ += " ; Qt répond :\n";
    for (const HeldMessage& m : held) {
        text_ += "  " + (m.category == "default" ? "" : m.category.toStdString() + ": ") +
                 m.text_.toStdString() + "\n";
    }
    // With nothing held, only the first line of the fatal text is shown.
    if (held.empty()) {
        text_ += "  " + fatal.section(QLatin1Char('\n'), 0, 0).toStdString() + "\n";
    }
    return text_;
}

void hold(QtMsgType type, const QMessageLogContext& context, const QString& text_) {
    const std::lock_guard lock_(held_lock);
    if (type == QtFatalMsg) {
        // Only the platform's start makes the toolkit give up here: no display.
        std::fputs(no_display_message(text_).c_str(), stderr);
        std::fflush(stderr);
        // _Exit ends at once without destructors or atexit handlers, which is why stderr is
        // flushed by hand just before.
        std::_Exit(1);
    }
    // The context's char pointers are copied into byte arrays because they need not outlive the
    // call. A null pointer gives a null array, which open_application turns back into nullptr.
    held.push_back({type, QByteArray(context.category), QByteArray(context.file),
                    QByteArray(context.function), context.line, text_});
}

}  // namespace

std::unique_ptr<QApplication> open_application(int& argc, char** argv) {
    const QtMessageHandler previous = qInstallMessageHandler(hold);
    auto application = std::make_unique<QApplication>(argc, argv);
    // The earlier handler is restored before the replay, so replayed messages reach it instead of
    // coming back into `held`.
    qInstallMessageHandler(previous);
    std::vector<HeldMessage> messages;
    {
        const std::lock_guard lock_(held_lock);
        messages.swap(held);
    }
    for (const HeldMessage& m : messages) {
        // The context points into `messages`, which outlives each call to previous().
        const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line_,
                                         m.func.isNull() ? nullptr : m.func.constData(),
                                         m.category.constData());
        previous(m.type, context, m.text_);
    }
    return application;
}

std::string program_dir(std::string system_folder) {
    if (system_folder.empty()) {
        return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    }
    return system_folder;
}

}  // namespace panneau::ui
