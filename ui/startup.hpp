#pragma once

#include <QApplication>

#include <memory>
#include <string>

namespace panneau::ui {

// The first thing the program does: descriptors 0, 1 and 2 that were left closed are opened on
// /dev/null, so that no file the program opens later (the connection to the display, above all)
// takes their number and receives the trace or the warnings. SIGPIPE and SIGXFSZ are ignored:
// a closed reader or a file-size limit makes a write fail with EPIPE or EFBIG, which the program
// reports, instead of ending it.
void prepare_process();

// The application, connected to its display. When no display can be opened, says so in French on
// standard error, naming the display tried, and ends the program with status 1. The toolkit's
// own messages while it starts are held back, and passed on as usual once it has started.
std::unique_ptr<QApplication> open_application(int& argc, char** argv);

// The folder of the running program, as the bytes of its name, whatever they are: the switch
// pictures lie there. `system_folder` is the folder the system gives
// (panneau::program_folder()); when it is "" the system did not tell, and the folder is the
// one the toolkit finds.
std::string program_dir(std::string system_folder);

}  // namespace panneau::ui
