// A plugin the toolkit loads from a folder named by the environment (QT_PLUGIN_PATH, with
// QT_QPA_PLATFORMTHEME=spy): code the caller chose, run inside the window program. When loaded it
// appends, for every thread of the process, its user and group IDs and its capability sets to the
// file PANNEAU_SPY_LOG names; it is no platform theme, so the toolkit goes on without it. The
// privilege test reads the file: such code must never run as root.

#include <QObject>
#include <QtPlugin>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void record_threads() {
    const char* path = std::getenv("PANNEAU_SPY_LOG");
    if (path == nullptr) {
        return;
    }
    std::ofstream log(path, std::ios::app);
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            for (const char* field : {"Uid:", "Gid:", "CapInh:", "CapPrm:", "CapEff:", "CapAmb:"}) {
                if (line.rfind(field, 0) == 0) {
                    log << "thread " << task.path().filename().string() << " " << line << "\n";
                }
            }
        }
    }
}

const struct Recorder {
    Recorder() { record_threads(); }
} recorder;

}  // namespace

class SpyPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformThemeFactoryInterface.5.1" FILE
                          "spy_plugin.json")
};

#include "spy_plugin.moc"
