/*
 * Reads a whole regular file into memory and returns either its bytes or a French reason, never
 * both. The file's type is checked first by name and then again on the open descriptor.
 */
#include "regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "retry_on_eintr.hpp"
#include "system_reason.hpp"

namespace panneau::ui {

FileRead read_regular_file(const std::string& path, qint64 max_file_size) {
    // etat holds the stat result, then is overwritten by fstat for the descriptor actually opened.
    struct stat etat {};
    if (::stat(path.c_str(), &etat) != 0) {
        return {{}, french_reason(errno)};
    }
    if (!S_ISREG(etat.st_mode)) {
        return {{}, "pas un fichier ordinaire"};
    }
    // O_NONBLOCK keeps the open from waiting if a FIFO has taken the name since stat. O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {{}, french_reason(errno)};
    }
    FileRead reading;
    // The name may have been given to something else since the check: look at what was opened.
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode)) {
        reading.reason = "pas un fichier ordinaire";
    } else if (etat.st_size > max_file_size) {
        reading.reason = "fichier trop gros pour une image d'interrupteur";
    } else {
        // The buffer is sized from fstat, and the loop reads until it is full.
        reading.content.resize(static_cast<qsizetype>(etat.st_size));
        qsizetype read_value = 0;
        while (read_value < reading.content.size()) {
            const ssize_t n = retry_on_eintr([&] {
                return ::read(fd, reading.content.data() + read_value,
                              static_cast<std::size_t>(reading.content.size() - read_value));
            });
            if (n < 0) {
                reading.reason = french_reason(errno);
                break;
            }
            // End of file before the buffer is full means the file shrank after fstat.
            if (n == 0) {
                reading.reason = "fichier raccourci pendant sa lecture";
                break;
            }
            read_value += n;
        }
    }
    ::close(fd);
    // Any failure empties the content, so callers need only look at reason.
    if (!reading.reason.empty()) {
        reading.content.clear();
    }
    return reading;
}

}  // namespace panneau::ui
