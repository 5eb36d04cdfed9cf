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
#include "failure_of.hpp"

namespace panneau {

namespace fs = std::filesystem;

inline constexpr std::size_t dev_port_size = 64 * 1024;

using panneau_test::failure_of;

inline std::vector<std::uint16_t> classic_addresses() {
    std::vector<std::uint16_t> addresses;
    for (const PortRange& p : classic_ranges) {
        for (int i = 0; i < p.number; ++i) {
            addresses.push_back(static_cast<std::uint16_t>(p.range_start + i));
        }
    }
    return addresses;
}

inline std::int16_t a16(std::uint16_t address) {
    return static_cast<std::int16_t>(address);
}

// A directory with the stand-in of the port device, `port`, which the test creates when it
// chooses; `bytes_` is what the test expects the file to hold.
class PortFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string model = (fs::temp_directory_path() / "panneau-io-XXXXXX").string();
        ASSERT_NE(::mkdtemp(model.data()), nullptr) << std::strerror(errno);
        folder_ = model;
        path_ = (folder_ / "port").string();
        pending_bytes_.resize(dev_port_size);
        for (std::size_t i = 0; i < pending_bytes_.size(); ++i) {
            pending_bytes_[i] = static_cast<std::uint8_t>(i * 37 + 11);
        }
    }
    void TearDown() override { fs::remove_all(folder_); }

    void make() { write_file(path_, pending_bytes_); }

    static void write_file(const std::string& path, const std::vector<std::uint8_t>& o) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(o.data()), static_cast<std::streamsize>(o.size()));
        ASSERT_TRUE(f.good());
    }

    // Puts `value_` at `register_offset` in the file behind the backend's back, and in
    // `pending_bytes_`.
    void set_lines(std::uint16_t register_offset, std::uint8_t value_) {
        pending_bytes_[register_offset] = value_;
        const int fd = ::open(path_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, &value_, 1, register_offset), 1);
        ::close(fd);
    }

    static std::vector<std::uint8_t> read_file(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    // Offsets where `path` differs from `wanted` (the first 20), "size" for another size.
    static std::string gaps(const std::string& path, const std::vector<std::uint8_t>& wanted) {
        const std::vector<std::uint8_t> read_value = read_file(path);
        if (read_value.size() != wanted.size()) {
            return "size " + std::to_string(read_value.size());
        }
        std::ostringstream os;
        int n = 0;
        for (std::size_t i = 0; i < read_value.size() && n < 20; ++i) {
            if (read_value[i] != wanted[i]) {
                os << std::hex << "0x" << i << ":" << int{read_value[i]} << " ";
                ++n;
            }
        }
        return os.str();
    }
    std::string gaps() const { return gaps(path_, pending_bytes_); }

    fs::path folder_;
    std::string path_;
    std::vector<std::uint8_t> pending_bytes_;
};

}  // namespace panneau
