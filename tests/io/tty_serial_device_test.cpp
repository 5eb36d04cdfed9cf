// The real serial device, on pseudo-terminals (ports 1 and 2) and a missing path (port 3): never
// the machine's own ttys.

#include "tty_serial_device.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "echec_de.hpp"

namespace panneau {
namespace {

using panneau_test::echec_de;

namespace fs = std::filesystem;

// This process's descriptors open on `chemin`.
std::vector<int> descripteurs_sur(const std::string& chemin) {
    std::vector<int> fds;
    for (const auto& entree : fs::directory_iterator("/proc/self/fd")) {
        std::error_code erreur;
        const fs::path cible = fs::read_symlink(entree.path(), erreur);
        if (!erreur && cible == chemin) {
            fds.push_back(std::stoi(entree.path().filename().string()));
        }
    }
    return fds;
}

// The file status flags of descriptor `fd`, as /proc tells them.
int drapeaux(int fd) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string ligne;
    while (std::getline(info, ligne)) {
        if (ligne.rfind("flags:", 0) == 0) {
            return std::stoi(ligne.substr(6), nullptr, 8);
        }
    }
    ADD_FAILURE() << "no flags for " << fd;
    return 0;
}

class PortSerie : public ::testing::Test {
protected:
    void SetUp() override {
        for (int& maitre : maitres_) {
            maitre = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(maitre, 0) << std::strerror(errno);
            ASSERT_EQ(::grantpt(maitre), 0);
            ASSERT_EQ(::unlockpt(maitre), 0);
            esclaves_.push_back(::ptsname(maitre));
        }
        std::string modele = (fs::temp_directory_path() / "panneau-io-XXXXXX").string();
        ASSERT_NE(::mkdtemp(modele.data()), nullptr) << std::strerror(errno);
        dossier_ = modele;
        absent_ = (dossier_ / "ttyS2").string();
        appareil_.emplace([this](std::int16_t numero) {
            return numero == 3 ? absent_ : esclaves_.at(static_cast<std::size_t>(numero - 1));
        });
    }
    void TearDown() override {
        appareil_.reset();
        for (const int maitre : maitres_) {
            if (maitre >= 0) {
                ::close(maitre);
            }
        }
        fs::remove_all(dossier_);
    }

    // How many descriptors hold port `numero`'s device.
    std::size_t tenus(std::int16_t numero) const {
        return descripteurs_sur(esclaves_.at(static_cast<std::size_t>(numero - 1))).size();
    }

    int maitres_[2] = {-1, -1};
    std::vector<std::string> esclaves_;
    fs::path dossier_;
    std::string absent_;
    std::optional<TtySerialDevice> appareil_;
};

TEST_F(PortSerie, StartsClosedOnPortOneAndHoldsItsDeviceExactlyWhileOpen) {
    TtySerialDevice& d = *appareil_;
    EXPECT_FALSE(d.PortOpen());
    EXPECT_EQ(d.CommPort(), 1);
    EXPECT_EQ(tenus(1), 0U);

    d.set_PortOpen(true);
    d.set_PortOpen(true);
    EXPECT_TRUE(d.PortOpen());
    EXPECT_EQ(tenus(1), 1U);
    EXPECT_EQ(tenus(2), 0U);

    d.set_PortOpen(false);
    EXPECT_FALSE(d.PortOpen());
    EXPECT_EQ(tenus(1), 0U);

    d.set_PortOpen(true);
    appareil_.reset();
    EXPECT_EQ(tenus(1), 0U) << "closed when the device goes";
}

TEST_F(PortSerie, OpensReadWriteWithoutBlockingAndCloseOnExec) {
    appareil_->set_PortOpen(true);
    const std::vector<int> fds = descripteurs_sur(esclaves_[0]);
    ASSERT_EQ(fds.size(), 1U);
    const int f = drapeaux(fds[0]);
    EXPECT_EQ(f & O_ACCMODE, O_RDWR);
    EXPECT_NE(f & O_NONBLOCK, 0);
    EXPECT_NE(f & O_CLOEXEC, 0);
}

TEST_F(PortSerie, ChangingThePortWhileOpenMovesTheDeviceWhileClosedOnlyTheNumber) {
    TtySerialDevice& d = *appareil_;
    d.set_PortOpen(true);
    d.set_CommPort(2);
    EXPECT_EQ(d.CommPort(), 2);
    EXPECT_TRUE(d.PortOpen());
    EXPECT_EQ(tenus(1), 0U);
    EXPECT_EQ(tenus(2), 1U);

    // The same number keeps the device as it is, not reopened: a mark on it stays.
    const std::vector<int> fds = descripteurs_sur(esclaves_[1]);
    ASSERT_EQ(fds.size(), 1U);
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, 0), 0);
    d.set_CommPort(2);
    EXPECT_EQ(descripteurs_sur(esclaves_[1]), fds);
    EXPECT_EQ(drapeaux(fds[0]) & O_NONBLOCK, 0) << "reopened";

    d.set_PortOpen(false);
    d.set_CommPort(1);
    EXPECT_EQ(d.CommPort(), 1);
    EXPECT_EQ(tenus(1), 0U);
    EXPECT_EQ(tenus(2), 0U);
    d.set_PortOpen(true);
    EXPECT_EQ(tenus(1), 1U);
}

TEST_F(PortSerie, AFailedOpenThrowsNamingTheDeviceAndErrnoAndWhatWasSetStaysSet) {
    TtySerialDevice& d = *appareil_;
    d.set_CommPort(3);
    Echec e = echec_de([&] { d.set_PortOpen(true); });
    EXPECT_EQ(e.nature, NatureEchec::absent);
    EXPECT_EQ(e.appel, "PortOpen");
    EXPECT_EQ(e.peripherique, absent_);
    EXPECT_EQ(e.erreur, ENOENT);
    EXPECT_TRUE(e.a_signaler);
    EXPECT_TRUE(d.PortOpen());

    // Still open as far as anyone asks: moving to another port opens it.
    d.set_CommPort(1);
    EXPECT_EQ(tenus(1), 1U);
    EXPECT_TRUE(d.PortOpen());

    // Moving back to the missing device closes the one held and fails once more.
    e = echec_de([&] { d.set_CommPort(3); });
    EXPECT_EQ(e.appel, "CommPort");
    EXPECT_EQ(e.erreur, ENOENT);
    EXPECT_EQ(d.CommPort(), 3);
    EXPECT_EQ(tenus(1), 0U);
    EXPECT_TRUE(d.PortOpen());
}

TEST(CheminTtyClassique, PortNumberNIsTtySNMinusOne) {
    EXPECT_EQ(chemin_tty_classique(1), "/dev/ttyS0");
    EXPECT_EQ(chemin_tty_classique(2), "/dev/ttyS1");
    EXPECT_EQ(chemin_tty_classique(3), "/dev/ttyS2");
}

}  // namespace
}  // namespace panneau
