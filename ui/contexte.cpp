/*
 * Loads the switch pictures from disk and binds each switch's press and click to the core. A
 * switch's press flips its state and asks ImagesInterrupteur for the picture of the new state. The
 * picture is built by reading a regular file whole, then decoding it by its content with bounds on
 * its size, and for BMP checking that no rows are missing. Any failure along that path falls back
 * to the built-in picture. A click writes the switch's group through GardeAcces, which catches
 * port access errors and decides whether to show them.
 */
#include "contexte.hpp"

#include <QBuffer>
#include <QImageReader>
#include <QMessageBox>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "messages.hpp"
#include "widgets.hpp"

namespace panneau::ui {

// Only PortAccessError is caught here; any other exception leaves this function and reaches the
// caller.
bool GardeAcces::executer(const std::function<void()>& operation) {
    try {
        operation();
        return true;
    } catch (const PortAccessError& e) {
        // A failure not marked to be told still returns false, with nothing written or shown.
        if (e.echec().a_signaler) {
            const std::string message = message_echec(e.echec());
            erreurs_ << "panneau-ports: " << message << std::endl;
            QMessageBox::critical(fenetre_, QStringLiteral("Accès aux ports impossible"),
                                  QString::fromStdString(message));
        }
        return false;
    }
}

namespace {

// Larger than any picture of at most cote_image_max pixels each way, in any format Qt reads.
constexpr qint64 taille_fichier_max = 1 << 20;

// ENOENT and EACCES get their own short French wording; every other error number takes the
// system's text.
std::string raison_systeme(int erreur) {
    switch (erreur) {
        case ENOENT:
            return "fichier absent";
        case EACCES:
            return "lecture non autorisée";
        default: {
            char tampon[256];
            // This form of strerror_r returns a pointer to the text, which may be in `tampon` or
            // elsewhere; the string copies it before `tampon` goes out of scope.
            return strerror_r(erreur, tampon, sizeof tampon);
        }
    }
}

// The whole content of a regular file, or why it cannot be had. Anything else (a FIFO, a device,
// a folder) is refused before it is opened; the open does not wait either way.
struct Lecture {
    QByteArray contenu;
    std::string raison;
};

Lecture lire_fichier_ordinaire(const std::string& chemin) {
    struct stat etat {};
    if (::stat(chemin.c_str(), &etat) != 0) {
        return {{}, raison_systeme(errno)};
    }
    if (!S_ISREG(etat.st_mode)) {
        return {{}, "pas un fichier ordinaire"};
    }
    // O_NONBLOCK keeps the open from waiting if a FIFO or device took the name after the stat.
    // O_NOCTTY keeps a terminal from becoming the controlling one. O_CLOEXEC keeps the descriptor
    // out of child processes.
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {{}, raison_systeme(errno)};
    }
    Lecture lecture;
    // The name may have been given to something else since the check: look at what was opened.
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode)) {
        lecture.raison = "pas un fichier ordinaire";
    } else if (etat.st_size > taille_fichier_max) {
        lecture.raison = "fichier trop gros pour une image d'interrupteur";
    } else {
        // The buffer takes the announced size. A file that grows while it is read gives only its
        // first `st_size` bytes.
        lecture.contenu.resize(static_cast<qsizetype>(etat.st_size));
        qsizetype lu = 0;
        while (lu < lecture.contenu.size()) {
            const ssize_t n = ::read(fd, lecture.contenu.data() + lu,
                                     static_cast<std::size_t>(lecture.contenu.size() - lu));
            // A read cut short by a signal is retried without counting anything.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                lecture.raison = raison_systeme(errno);
                break;
            }
            // End of file before `st_size` bytes means the file shrank since fstat.
            if (n == 0) {
                lecture.raison = "fichier raccourci pendant sa lecture";
                break;
            }
            lu += n;
        }
    }
    ::close(fd);
    // On any failure the caller gets no partial bytes, only the reason.
    if (!lecture.raison.empty()) {
        lecture.contenu.clear();
    }
    return lecture;
}

struct Decodage {
    QImage image;
    std::string raison;
};

std::string trop_grande(QSize taille) {
    return "image trop grande : " + std::to_string(taille.width()) + " × " +
           std::to_string(taille.height()) + " pixels (" + std::to_string(cote_image_max) + " × " +
           std::to_string(cote_image_max) + " au plus)";
}

bool dans_la_borne(QSize taille) {
    return taille.width() <= cote_image_max && taille.height() <= cote_image_max;
}

// Decodes a picture by its content: the switch files are bitmaps whose ".dib" name tells Qt
// nothing. The size its header announces is checked before any pixel is read.
Decodage decoder(QByteArray contenu) {
    // The buffer reads the local copy of `contenu`, which lives until the function returns.
    QBuffer tampon(&contenu);
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon);
    const QSize annoncee = lecteur.size();
    // When the header gives no size, the check waits for the decoded image below.
    if (annoncee.isValid() && !dans_la_borne(annoncee)) {
        return {{}, trop_grande(annoncee)};
    }
    const QByteArray format = lecteur.format();
    QImage image = lecteur.read();
    // An empty format means no image reader recognised the content, so "unknown format" is told
    // rather than the reader's error.
    if (image.isNull()) {
        return {{},
                format.isEmpty() ? std::string("format d'image inconnu")
                                 : "image illisible : " + lecteur.errorString().toStdString()};
    }
    if (!dans_la_borne(image.size())) {
        return {{}, trop_grande(image.size())};
    }
    // Only files detected as BMP get the completeness check. Other formats rely on the reader's
    // own error.
    if (format == "bmp" && !bmp_complet(contenu)) {
        return {{}, "fichier tronqué"};
    }
    return {std::move(image), {}};
}

// State 1 takes the "on" picture and every other value the "off" one.
QPixmap image_integree(int etat) {
    QImageReader lecteur(etat == 1 ? QStringLiteral(":/int_on.dib")
                                   : QStringLiteral(":/int_off.dib"));
    lecteur.setDecideFormatFromContent(true);
    return QPixmap::fromImage(lecteur.read());
}

// The little-endian unsigned number of `taille` bytes at `position`.
std::uint64_t lire_le(QByteArrayView octets, qsizetype position, int taille) {
    // Bytes are taken from the last to the first, each shifting the value up by 8. For example, 36
    // 04 00 00 at `position` gives 0x436, that is 1078.
    std::uint64_t v = 0;
    for (int i = taille - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<std::uint8_t>(octets[position + i]);
    }
    return v;
}

}  // namespace

bool bmp_complet(QByteArrayView contenu) {
    // File header (14 bytes), then the DIB header: 12 bytes (OS/2 core) or 40 and more.
    if (contenu.size() < 18 || contenu[0] != 'B' || contenu[1] != 'M') {
        return false;
    }
    const std::uint64_t debut_pixels = lire_le(contenu, 10, 4);
    const std::uint64_t taille_entete = lire_le(contenu, 14, 4);
    std::int64_t largeur = 0;
    std::int64_t hauteur = 0;
    std::uint64_t bits = 0;
    std::uint64_t compression = 0;
    std::uint64_t taille_image = 0;
    // The OS/2 core header stores 16-bit width, height and bit count and has no compression field,
    // so `compression` stays 0.
    if (taille_entete == 12 && contenu.size() >= 14 + 12) {
        largeur = static_cast<std::int16_t>(lire_le(contenu, 18, 2));
        hauteur = static_cast<std::int16_t>(lire_le(contenu, 20, 2));
        bits = lire_le(contenu, 24, 2);
    } else if (taille_entete >= 40 && contenu.size() >= 14 + 40) {
        largeur = static_cast<std::int32_t>(lire_le(contenu, 18, 4));
        hauteur = static_cast<std::int32_t>(lire_le(contenu, 22, 4));
        bits = lire_le(contenu, 28, 2);
        compression = lire_le(contenu, 30, 4);
        taille_image = lire_le(contenu, 34, 4);
    } else {
        return false;
    }
    // A height of zero, a non-positive width, or a bit count of 0 or above 64 counts as headers
    // that make no sense.
    if (largeur <= 0 || hauteur == 0 || bits == 0 || bits > 64) {
        return false;
    }
    // A negative height stores the rows top to bottom, so only its magnitude counts as the row
    // count.
    const auto lignes = static_cast<std::uint64_t>(hauteur < 0 ? -hauteur : hauteur);
    std::uint64_t attendu = 0;
    switch (compression) {
        case 0:  // BI_RGB
        case 3:  // BI_BITFIELDS
        case 6:  // BI_ALPHABITFIELDS
        {
            // Each row is padded to a multiple of 4 bytes.
            const std::uint64_t pas = (static_cast<std::uint64_t>(largeur) * bits + 31) / 32 * 4;
            // This refuses any total above 2^40 bytes before multiplying. `lignes` is never zero
            // here, and the product cannot overflow 64 bits.
            if (pas > (std::uint64_t{1} << 40) / lignes) {
                return false;
            }
            attendu = pas * lignes;
            break;
        }
        case 1:  // BI_RLE8
        case 2:  // BI_RLE4
            // For run-length data the amount is the image size the header states, which stays 0
            // when it is not given.
            attendu = taille_image;
            break;
        default:
            // Other compressions carry an amount this code cannot compute, so the file is taken as
            // complete.
            return true;
    }
    // With `debut_pixels` below 2^32 and `attendu` at most 2^40, the sum cannot overflow.
    return debut_pixels + attendu <= static_cast<std::uint64_t>(contenu.size());
}

QPixmap ImagesInterrupteur::charger(const std::string& chemin, int etat) {
    const Lecture lecture = lire_fichier_ordinaire(chemin);
    std::string raison = lecture.raison;
    if (raison.empty()) {
        Decodage decodage = decoder(lecture.contenu);
        if (decodage.raison.empty()) {
            return QPixmap::fromImage(std::move(decodage.image));
        }
        raison = decodage.raison;
    }
    // `insert` reports a new element only on the first failure of a path, so each path is warned
    // about once over the object's life.
    if (signales_.insert(chemin).second) {
        erreurs_ << "panneau-ports: image d'interrupteur illisible : " << chemin << " : " << raison
                 << " ; image intégrée affichée à la place" << std::endl;
    }
    return image_integree(etat);
}

QPixmap image_interrupteur_initiale() {
    return QPixmap(QStringLiteral(":/interrupteur.bmp"));
}

void brancher_interrupteur(Interrupteur* interrupteur, Groupe groupe, int index,
                           const Contexte& contexte) {
    // With the switch as the connection's context, both connections end when the switch is
    // destroyed. `contexte` is copied, but its members are references, so the core, the guard and
    // the images must outlive the switch.
    QObject::connect(interrupteur, &Interrupteur::presse, interrupteur,
                     [interrupteur, groupe, index, contexte] {
                         // An empty result from `basculer` leaves the shown picture unchanged.
                         const auto etat = contexte.noyau.interrupteurs.basculer(groupe, index);
                         if (etat) {
                             interrupteur->afficher(
                                 contexte.images.charger(
                                     contexte.noyau.interrupteurs.image_interrupteur(*etat), *etat),
                                 *etat == 1);
                         }
                     });
    QObject::connect(interrupteur, &Interrupteur::clique, interrupteur, [groupe, contexte] {
        // The click goes through the guard: a port failure is reported as GardeAcces decides, and
        // the panel keeps running.
        contexte.garde.executer([&] { contexte.noyau.interrupteurs.ecrire_groupe(groupe); });
    });
}

}  // namespace panneau::ui
