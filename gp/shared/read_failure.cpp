// The type's own definitions only, in an object of their own (out of the
// unity batches): a program that takes the type from the score-format
// library, which exports it, then gets no second copy of it from this
// static library for using any other of its functions. fail() is in
// require.cpp for the same reason.

#include "read_failure.h"

namespace zoza {

ReadFailure::ReadFailure(ReadFailureKind kind, const std::string& message)
    : std::runtime_error(message), kind_(kind)
{
}

ReadFailure::~ReadFailure() = default;

} // namespace zoza
