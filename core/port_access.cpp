/*
 * Maps errno values to failure kinds, writes failures as one trace line, and builds
 * RegisterPortAccess's six operations on a subclass's byte read and byte write. Each operation
 * catches the PortAccessError its backend throws and fills in its own call and address when the
 * backend left the call unset. It then lets FirstFailureOnly mark every failure after the first as
 * not to be told, and throws again.
 */
#include "port_access.hpp"

#include "port_map.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace panneau {

// Any errno not listed, including 0, gives `other`.
FailureKind errno_kind(int errnum) {
    switch (errnum) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case EIO:
            return FailureKind::absent;
        case EACCES:
        case EPERM:
            return FailureKind::permission;
        case EBUSY:
            return FailureKind::busy_;
        default:
            return FailureKind::other;
    }
}

const char* call_name(PortCall call) {
    switch (call) {
        case PortCall::none:
            return "";
        case PortCall::SORTIE:
            return "SORTIE";
        case PortCall::ENTREE:
            return "ENTREE";
        case PortCall::CTS:
            return "CTS";
        case PortCall::DSR:
            return "DSR";
        case PortCall::RI:
            return "RI";
        case PortCall::DCD:
            return "DCD";
        case PortCall::PortOpen:
            return "PortOpen";
        case PortCall::CommPort:
            return "CommPort";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::string summary(const Failure& e) {
    std::string text_ = call_name(e.call);
    // Address 0 means no address, so none is written.
    if (e.address != 0) {
        text_ += ' ' + hex_address(static_cast<std::uint16_t>(e.address));
    }
    // Empty pieces are skipped. The first non-empty piece is written bare and later ones follow "
    // : ". With no call, no address and text "x", the line is just "x".
    const auto add = [&text_](const std::string& piece) {
        if (piece.empty()) {
            return;
        }
        text_ += text_.empty() ? piece : " : " + piece;
    };
    // A refused address never reached a device, so no device or errno follows.
    if (e.kind == FailureKind::refused_address) {
        add("adresse refusée");
        return text_;
    }
    add(e.program);
    if (e.kind == FailureKind::helper_dead) {
        add("arrêté");
    }
    if (e.ioperm_errnum != 0) {
        add("ioperm " + hex_address(e.ioperm_first) + "-" + hex_address(e.ioperm_last) + " : " +
            std::strerror(e.ioperm_errnum));
    }
    add(e.device);
    if (e.errnum != 0) {
        add(std::strerror(e.errnum));
    }
    if (e.access) {
        add(e.access->group);
    }
    add(e.holder);
    add(e.lockdown);
    add(e.text);
    return text_;
}

void RegisterPortAccess::rethrow(const PortAccessError& e, PortCall call, std::int16_t address) {
    Failure failure = e.failure();
    // A failure the backend already tied to a call keeps its own call and address.
    if (failure.call == PortCall::none) {
        failure.call = call;
        failure.address = address;
    }
    // Marking comes before the throw, so every later failure carries to_report false.
    first_failure_.mark(failure);
    throw PortAccessError(std::move(failure));
}

void RegisterPortAccess::SORTIE(std::uint8_t value_, std::int16_t address) {
    try {
        // A negative int16 address becomes 32768 or above, for example -1 becomes 0xFFFF.
        write_byte(static_cast<std::uint16_t>(address), value_);
    } catch (const PortAccessError& e) {
        rethrow(e, PortCall::SORTIE, address);
    }
}

std::int16_t RegisterPortAccess::ENTREE(std::int16_t address) {
    // The byte is widened through uint8, so 0xFF reads as 255, not -1.
    return static_cast<std::int16_t>(read_from(PortCall::ENTREE, address));
}

std::uint8_t RegisterPortAccess::read_from(PortCall call, std::int16_t address) {
    try {
        return read_byte(static_cast<std::uint16_t>(address));
    } catch (const PortAccessError& e) {
        // rethrow never returns, so no return value is needed after it.
        rethrow(e, call, address);
    }
}

std::uint8_t RegisterPortAccess::line_(PortCall call, std::int16_t address, ModemLine l) {
    return line_level(read_from(call, address), l);
}

}  // namespace panneau
