/*
 * Builds and reads the failure replies that pass between the window program and its port helper.
 * encode_failure turns a Failure into a fixed-size Reply, and decode_failure turns a reply whose
 * status is valid back into a Failure that names the answering program. binding_kind, used by
 * decode_failure, chooses between a helper without the right and any other refusal to bind. Text
 * fields are written truncated with a terminating NUL and are never read past the array.
 */
#include "helper_protocol.hpp"

#include <cerrno>
#include <cstring>

namespace panneau {

FailureKind binding_kind(bool right_granted, int ioperm_errnum, int errnum, bool locked) {
    // A refusal is EPERM or EACCES from either ioperm or the port device. Example: with
    // right_granted false, no lockdown and ioperm_errnum EPERM, the result is
    // helper_without_right; the same reply with a lockdown mode gives direct_binding.
    const auto refusal = [](int e) { return e == EPERM || e == EACCES; };
    if (!right_granted && !locked && (refusal(ioperm_errnum) || refusal(errnum))) {
        return FailureKind::helper_without_right;
    }
    return FailureKind::direct_binding;
}

namespace helper {

namespace {

template <std::size_t N>
void put_text(char (&field)[N], const std::string& text) {
    // One byte is kept for the terminator: a 100-character text written into device[80] keeps 79
    // characters and sets field[79] to NUL.
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// A NUL-terminated text field of a reply, never read past its end.
template <std::size_t N>
std::string get_text(const char (&field)[N]) {
    // strnlen stops at N, so a field with no NUL yields exactly N characters instead of running
    // past the array.
    return std::string(field, ::strnlen(field, N));
}

}  // namespace

Reply encode_failure(const Failure& failure, bool right_granted) {
    // Value-initialisation zeroes every field, so value_, claimed and the unused bytes of the text
    // fields go out as 0.
    Reply r{};
    switch (failure.kind) {
        case FailureKind::refused_address:
            r.status = static_cast<std::uint8_t>(Status::refused_address);
            break;
        case FailureKind::direct_binding:
            r.status = static_cast<std::uint8_t>(Status::direct_binding);
            break;
        // Every kind except refused_address and direct_binding, input_output included, is sent as
        // input_output.
        default:
            r.status = static_cast<std::uint8_t>(Status::input_output);
            break;
    }
    r.right_granted = right_granted ? 1 : 0;
    r.ioperm_first = failure.ioperm_first;
    r.ioperm_last = failure.ioperm_last;
    r.ioperm_errnum = failure.ioperm_errnum;
    r.errnum = failure.errnum;
    put_text(r.device, failure.device);
    put_text(r.lockdown, failure.lockdown);
    return r;
}

bool valid_status(std::uint8_t status) {
    // This relies on the Status values running contiguously from done (0) to input_output (3).
    return status <= static_cast<std::uint8_t>(Status::input_output);
}

std::optional<Failure> decode_failure(const Reply& reply, const std::string& program) {
    switch (static_cast<Status>(reply.status)) {
        case Status::done:
            return std::nullopt;
        case Status::refused_address:
            return Failure{.kind = FailureKind::refused_address};
        case Status::direct_binding: {
            const std::string lockdown = get_text(reply.lockdown);
            // A non-empty lockdown text is what counts as a locked-down kernel.
            return Failure{.kind = binding_kind(reply.right_granted != 0, reply.ioperm_errnum,
                                                reply.errnum, !lockdown.empty()),
                           .device = get_text(reply.device),
                           .errnum = reply.errnum,
                           .ioperm_first = reply.ioperm_first,
                           .ioperm_last = reply.ioperm_last,
                           .ioperm_errnum = reply.ioperm_errnum,
                           .lockdown = lockdown,
                           .program = program};
        }
        case Status::input_output:
            // Only the device and its errno travel with this status; the ioperm fields of the
            // reply are not read.
            return Failure{.kind = FailureKind::input_output,
                           .device = get_text(reply.device),
                           .errnum = reply.errnum,
                           .program = program};
    }
    // Reached only by a status outside the enumerators, which gives nullopt just as done does, so
    // callers check valid_status first.
    return std::nullopt;
}

}  // namespace helper

}  // namespace panneau
