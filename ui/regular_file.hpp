#pragma once

#include <QByteArray>

#include <string>

namespace panneau::ui {

// The whole content of a regular file of at most `max_file_size` bytes, or why it cannot be had
// (in French). Anything else (a FIFO, a device, a folder) is refused before it is opened; the
// open does not wait either way.
struct FileRead {
    QByteArray content;
    std::string reason;
};

FileRead read_regular_file(const std::string& path, qint64 max_file_size);

}  // namespace panneau::ui
