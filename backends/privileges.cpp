#include "privileges.hpp"

#include <sys/auxv.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <type_traits>

namespace panneau {

namespace {

struct LibererCap {
    void operator()(cap_t c) const { (void)::cap_free(c); }
};
using Caps = std::unique_ptr<std::remove_pointer_t<cap_t>, LibererCap>;

// True when the effective, permitted and inheritable sets are all empty (and so the ambient set,
// which the kernel keeps within the permitted and inheritable ones).
bool aucune_capacite() {
    const Caps courantes(::cap_get_proc());
    const Caps vide(::cap_init());
    return courantes && vide && ::cap_compare(courantes.get(), vide.get()) == 0;
}

bool vider_capacites() {
    (void)::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    const Caps vide(::cap_init());
    return vide && ::cap_set_proc(vide.get()) == 0 && aucune_capacite();
}

}  // namespace

CapacitesAuDemarrage abandonner_capacites_du_programme() {
    if ((::getuid() == 0 && ::geteuid() == 0) || aucune_capacite()) {
        return CapacitesAuDemarrage::aucune;
    }
    return vider_capacites() ? CapacitesAuDemarrage::abandonnees : CapacitesAuDemarrage::echec;
}

bool tient_un_privilege() {
    if (::getauxval(AT_SECURE) != 0) {
        return true;
    }
    uid_t ru = 0, eu = 0, su = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    if (::getresuid(&ru, &eu, &su) != 0 || ::getresgid(&rg, &eg, &sg) != 0) {
        return true;
    }
    if (ru == 0 || eu == 0 || su == 0 || rg == 0 || eg == 0 || sg == 0) {
        return true;
    }
    return !aucune_capacite();
}

bool tient_cap_sys_rawio() {
    const Caps courantes(::cap_get_proc());
    cap_flag_value_t valeur = CAP_CLEAR;
    return courantes &&
           ::cap_get_flag(courantes.get(), CAP_SYS_RAWIO, CAP_EFFECTIVE, &valeur) == 0 &&
           valeur == CAP_SET;
}

void abandonner_ensemble_limitant() {
    const Caps courantes(::cap_get_proc());
    cap_flag_value_t setpcap = CAP_CLEAR;
    if (courantes && ::cap_get_flag(courantes.get(), CAP_SETPCAP, CAP_EFFECTIVE, &setpcap) == 0 &&
        setpcap == CAP_SET) {
        for (cap_value_t c = 0; c < static_cast<cap_value_t>(::cap_max_bits()); ++c) {
            (void)::cap_drop_bound(c);
        }
    }
}

bool abandonner_tout_privilege() {
    abandonner_ensemble_limitant();
    const bool vide = vider_capacites();
    const bool verrou = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                        ::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1;
    return vide && verrou;
}

std::string chemin_du_programme() {
    std::error_code erreur;
    const auto chemin = std::filesystem::read_symlink("/proc/self/exe", erreur);
    return erreur ? std::string{} : chemin.string();
}

std::string dossier_du_programme() {
    const std::string chemin = chemin_du_programme();
    return chemin.empty() ? chemin : std::filesystem::path(chemin).parent_path().string();
}

}  // namespace panneau
