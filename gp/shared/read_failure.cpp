#include "read_failure.h"

namespace zoza {

ReadFailure::ReadFailure(ReadFailureKind kind, const std::string& message)
    : std::runtime_error(message), kind_(kind)
{
}

ReadFailure::~ReadFailure() = default;

void fail(ReadFailureKind kind, const std::string& message)
{
    throw ReadFailure(kind, message);
}

} // namespace zoza
