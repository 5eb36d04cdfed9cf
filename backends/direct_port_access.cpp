#include "direct_port_access.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

// The only place that sees <sys/io.h>: its in/out helpers clash with other headers.
#if defined(__x86_64__) || defined(__i386__)
#define PANNEAU_IOPERM 1
#include <sys/io.h>
#else
#define PANNEAU_IOPERM 0
#endif

namespace panneau {

namespace {

// The lockdown mode the kernel runs in ("integrity", "confidentiality"), or "" when it is not
// locked down or does not tell.
std::string verrouillage_noyau() {
    std::ifstream fichier("/sys/kernel/security/lockdown");
    std::string contenu;
    std::getline(fichier, contenu);
    const auto debut = contenu.find('[');
    const auto fin = contenu.find(']', debut);
    if (debut == std::string::npos || fin == std::string::npos) {
        return {};
    }
    std::string mode = contenu.substr(debut + 1, fin - debut - 1);
    return mode == "none" ? std::string{} : mode;
}

// Refuses, before anything is bound or reached, every address outside the six classic ports.
void verifier_adresse(std::uint16_t adresse) {
    if (!adresse_classique(adresse)) {
        throw PortAccessError(Echec{.nature = NatureEchec::adresse_refusee,
                                    .adresse = static_cast<std::int16_t>(adresse)});
    }
}

// Gives up CAP_SYS_RAWIO in the calling thread once access holds: neither ioperm's grant nor an
// open port device needs it any more. The bounding set first, while CAP_SETPCAP may still allow
// it (refused without, and then left as it is); then effective, permitted and inheritable, which
// also takes it out of the ambient set.
void abandonner_cap_sys_rawio() {
    (void)::prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0);
    __user_cap_header_struct entete{};
    entete.version = _LINUX_CAPABILITY_VERSION_3;
    entete.pid = 0;
    __user_cap_data_struct donnees[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &entete, donnees) != 0) {
        return;
    }
    const auto masque = static_cast<std::uint32_t>(CAP_TO_MASK(CAP_SYS_RAWIO));
    __user_cap_data_struct& d = donnees[CAP_TO_INDEX(CAP_SYS_RAWIO)];
    d.effective &= ~masque;
    d.permitted &= ~masque;
    d.inheritable &= ~masque;
    (void)::syscall(SYS_capset, &entete, donnees);
}

// ioperm's refusal of range `p`.
Echec echec_ioperm(const PlagePorts& p, int erreur) {
    return Echec{.nature = NatureEchec::liaison_directe,
                 .ioperm_debut = p.debut,
                 .ioperm_fin = static_cast<std::uint16_t>(p.debut + p.nombre - 1),
                 .erreur_ioperm = erreur,
                 .precision = verrouillage_noyau()};
}

}  // namespace

int ioperm_systeme(std::uint16_t debut, std::uint16_t nombre, bool accorder) {
#if PANNEAU_IOPERM
    return ::ioperm(debut, nombre, accorder ? 1 : 0) == 0 ? 0 : errno;
#else
    (void)debut;
    (void)nombre;
    (void)accorder;
    return ENOSYS;
#endif
}

// ---- ioperm ----

IopermPortAccess::IopermPortAccess(DemandeIoperm demande) : demande_(std::move(demande)) {}

std::optional<Echec> IopermPortAccess::tenter() {
    if (lie_ || raison_) {
        return raison_;
    }
#if PANNEAU_IOPERM
    for (std::size_t i = 0; i < plages_classiques.size(); ++i) {
        const PlagePorts& p = plages_classiques[i];
        if (const int erreur = demande_(p.debut, p.nombre, true); erreur != 0) {
            for (std::size_t j = 0; j < i; ++j) {
                (void)demande_(plages_classiques[j].debut, plages_classiques[j].nombre, false);
            }
            raison_ = echec_ioperm(p, erreur);
            return raison_;
        }
    }
    lie_ = true;
    abandonner_cap_sys_rawio();
#else
    raison_ = echec_ioperm(plages_classiques[0], ENOSYS);
#endif
    return raison_;
}

void IopermPortAccess::lier() {
    if (auto raison = tenter()) {
        throw PortAccessError(std::move(*raison));
    }
}

std::uint8_t IopermPortAccess::lire_octet(std::uint16_t adresse) {
    verifier_adresse(adresse);
    lier();
#if PANNEAU_IOPERM
    return ::inb(adresse);
#else
    return 0xFF;  // not reached: binding always fails here
#endif
}

void IopermPortAccess::ecrire_octet(std::uint16_t adresse, std::uint8_t valeur) {
    verifier_adresse(adresse);
    lier();
#if PANNEAU_IOPERM
    ::outb(valeur, adresse);
#else
    (void)valeur;
#endif
}

// ---- /dev/port ----

DevPortAccess::DevPortAccess(std::string chemin) : chemin_(std::move(chemin)) {}

DevPortAccess::~DevPortAccess() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<Echec> DevPortAccess::tenter() {
    if (fd_ >= 0 || raison_) {
        return raison_;
    }
    fd_ = ::open(chemin_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        raison_ = Echec{.nature = NatureEchec::liaison_directe,
                        .peripherique = chemin_,
                        .erreur = errno,
                        .precision = verrouillage_noyau()};
        return raison_;
    }
    abandonner_cap_sys_rawio();
    return std::nullopt;
}

void DevPortAccess::lier() {
    if (auto raison = tenter()) {
        throw PortAccessError(std::move(*raison));
    }
}

std::uint8_t DevPortAccess::lire_octet(std::uint16_t adresse) {
    verifier_adresse(adresse);
    lier();
    std::uint8_t octet = 0;
    ssize_t lu;
    do {
        lu = ::pread(fd_, &octet, 1, static_cast<off_t>(adresse));
    } while (lu < 0 && errno == EINTR);
    if (lu != 1) {
        throw PortAccessError(Echec{.nature = NatureEchec::entree_sortie,
                                    .peripherique = chemin_,
                                    .erreur = lu < 0 ? errno : EIO});
    }
    return octet;
}

void DevPortAccess::ecrire_octet(std::uint16_t adresse, std::uint8_t valeur) {
    verifier_adresse(adresse);
    lier();
    ssize_t ecrit;
    do {
        ecrit = ::pwrite(fd_, &valeur, 1, static_cast<off_t>(adresse));
    } while (ecrit < 0 && errno == EINTR);
    if (ecrit != 1) {
        throw PortAccessError(Echec{.nature = NatureEchec::entree_sortie,
                                    .peripherique = chemin_,
                                    .erreur = ecrit < 0 ? errno : EIO});
    }
}

// ---- ioperm, else /dev/port ----

DirectPortAccess::DirectPortAccess(DemandeIoperm demande, std::string chemin_dev_port)
    : ioperm_(std::move(demande)), dev_port_(std::move(chemin_dev_port)) {}

void DirectPortAccess::lier() {
    if (voie_ != Voie::aucune) {
        return;
    }
    if (!echec_) {
        const auto refus_ioperm = ioperm_.tenter();
        if (!refus_ioperm) {
            voie_ = Voie::ioperm;
            return;
        }
        auto refus_dev_port = dev_port_.tenter();
        if (!refus_dev_port) {
            voie_ = Voie::dev_port;
            return;
        }
        // Both refusals, told together.
        echec_ = std::move(*refus_dev_port);
        echec_->ioperm_debut = refus_ioperm->ioperm_debut;
        echec_->ioperm_fin = refus_ioperm->ioperm_fin;
        echec_->erreur_ioperm = refus_ioperm->erreur_ioperm;
    }
    throw PortAccessError(*echec_);
}

std::uint8_t DirectPortAccess::lire_octet(std::uint16_t adresse) {
    verifier_adresse(adresse);
    lier();
    return voie_ == Voie::ioperm ? ioperm_.lire_octet(adresse) : dev_port_.lire_octet(adresse);
}

void DirectPortAccess::ecrire_octet(std::uint16_t adresse, std::uint8_t valeur) {
    verifier_adresse(adresse);
    lier();
    if (voie_ == Voie::ioperm) {
        ioperm_.ecrire_octet(adresse, valeur);
    } else {
        dev_port_.ecrire_octet(adresse, valeur);
    }
}

}  // namespace panneau
