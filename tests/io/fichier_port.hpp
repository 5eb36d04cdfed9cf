#pragma once

// What the tests of direct register access share: a 64 KiB file standing in for the port device,
// in a folder of its own, and the addresses of the six classic ports.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "direct_port_access.hpp"
#include "echec_de.hpp"

namespace panneau {

namespace fs = std::filesystem;

inline constexpr std::size_t taille_dev_port = 64 * 1024;

using panneau_test::echec_de;

inline std::vector<std::uint16_t> adresses_classiques() {
    std::vector<std::uint16_t> adresses;
    for (const PlagePorts& p : plages_classiques) {
        for (int i = 0; i < p.nombre; ++i) {
            adresses.push_back(static_cast<std::uint16_t>(p.debut + i));
        }
    }
    return adresses;
}

inline std::int16_t a16(std::uint16_t adresse) {
    return static_cast<std::int16_t>(adresse);
}

// A directory with the stand-in of the port device, `port`, which the test creates when it
// chooses; `octets` is what the test expects the file to hold.
class FichierPort : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modele = (fs::temp_directory_path() / "panneau-io-XXXXXX").string();
        ASSERT_NE(::mkdtemp(modele.data()), nullptr) << std::strerror(errno);
        dossier_ = modele;
        chemin_ = (dossier_ / "port").string();
        octets_.resize(taille_dev_port);
        for (std::size_t i = 0; i < octets_.size(); ++i) {
            octets_[i] = static_cast<std::uint8_t>(i * 37 + 11);
        }
    }
    void TearDown() override { fs::remove_all(dossier_); }

    void creer() { ecrire_fichier(chemin_, octets_); }

    static void ecrire_fichier(const std::string& chemin, const std::vector<std::uint8_t>& o) {
        std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(o.data()), static_cast<std::streamsize>(o.size()));
        ASSERT_TRUE(f.good());
    }

    // Puts `valeur` at `decalage` in the file behind the backend's back, and in `octets_`.
    void poser(std::uint16_t decalage, std::uint8_t valeur) {
        octets_[decalage] = valeur;
        const int fd = ::open(chemin_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, &valeur, 1, decalage), 1);
        ::close(fd);
    }

    static std::vector<std::uint8_t> lire_fichier(const std::string& chemin) {
        std::ifstream f(chemin, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    // Offsets where `chemin` differs from `attendu` (the first 20), "size" for another size.
    static std::string ecarts(const std::string& chemin, const std::vector<std::uint8_t>& attendu) {
        const std::vector<std::uint8_t> lu = lire_fichier(chemin);
        if (lu.size() != attendu.size()) {
            return "size " + std::to_string(lu.size());
        }
        std::ostringstream os;
        int n = 0;
        for (std::size_t i = 0; i < lu.size() && n < 20; ++i) {
            if (lu[i] != attendu[i]) {
                os << std::hex << "0x" << i << ":" << int{lu[i]} << " ";
                ++n;
            }
        }
        return os.str();
    }
    std::string ecarts() const { return ecarts(chemin_, octets_); }

    fs::path dossier_;
    std::string chemin_;
    std::vector<std::uint8_t> octets_;
};

}  // namespace panneau
