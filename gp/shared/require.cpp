/*
 * Throws the failures of the checks: a plain std::runtime_error, or a ReadFailure where a kind is
 * given.
 */
#include "require.h"

#include "read_failure.h"

#include <stdexcept>

namespace zoza {

void fail(const char* message)
{
    throw std::runtime_error(message);
}

void fail(const std::string& message)
{
    throw std::runtime_error(message);
}

void fail(ReadFailureKind kind, const std::string& message)
{
    throw ReadFailure(kind, message);
}

} // namespace zoza
