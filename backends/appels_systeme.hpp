#pragma once

#include <string>

namespace panneau {

// The few system calls the kernel-driver backends make, so that tests can answer them with a
// fake kernel. Each returns the system's errno instead of setting it.
class AppelsSysteme {
public:
    virtual ~AppelsSysteme() = default;

    // open(2): the new descriptor, or -errno.
    virtual int ouvrir(const std::string& chemin, int drapeaux) = 0;
    // close(2).
    virtual void fermer(int fd) = 0;
    // ioctl(2) with a pointer argument (nullptr for requests that take none): 0, or errno.
    // Calls interrupted by a signal are made again.
    virtual int ioctl(int fd, unsigned long requete, void* argument) = 0;
    // The name of the group that owns the file at `chemin` (its number when the group has no
    // name), "" when the file cannot be examined.
    virtual std::string groupe(const std::string& chemin) = 0;
    // Who holds the device at `chemin`, for a message: the driver holding a parallel port, the
    // programs that have a tty open; "" when nothing can be told.
    virtual std::string occupant(const std::string& chemin) = 0;

protected:
    AppelsSysteme() = default;
    AppelsSysteme(const AppelsSysteme&) = default;
    AppelsSysteme& operator=(const AppelsSysteme&) = default;
};

// The system's own calls. The object lives as long as the process.
AppelsSysteme& appels_systeme();

}  // namespace panneau
