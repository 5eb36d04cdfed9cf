/*
 * Turns errno values into text for the window's messages: French wording for a fixed set, and the
 * system's text or symbolic name otherwise.
 */
#include "system_reason.hpp"

#include <cerrno>
#include <cstring>

namespace panneau::ui {

std::string french_reason(int errnum) {
    switch (errnum) {
        case ENOENT:
            return "fichier absent";
        case EACCES:
            return "lecture non autorisée";
        case EPIPE:
            return "le lecteur a fermé le tube";
        case ENOSPC:
            return "plus de place sur le périphérique";
        case EFBIG:
            return "taille maximale de fichier atteinte";
        case EDQUOT:
            return "quota disque dépassé";
        case EIO:
            return "erreur d'entrée-sortie";
        case EBADF:
            return "descripteur non ouvert en écriture";
        default: {
            char buffer[256];
            // The GNU strerror_r returns a pointer to the text, which may or may not lie in
            // `buffer`; it is copied into the string before `buffer` goes away.
            return strerror_r(errnum, buffer, sizeof buffer);
        }
    }
}

std::string errno_name(int errnum) {
    const char* name = strerrorname_np(errnum);
    return name != nullptr ? name : "errno " + std::to_string(errnum);
}

}  // namespace panneau::ui
