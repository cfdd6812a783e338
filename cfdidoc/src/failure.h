#pragma once
#include <stdexcept>
#include <string>

namespace cfdidoc {

// A failure the caller sees: one of the CFDIDOC_E_* codes and the Spanish reason (UTF-8).
// Thrown inside the library only; every export turns it into its result.
class Failure : public std::runtime_error {
public:
    Failure(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

}  // namespace cfdidoc
