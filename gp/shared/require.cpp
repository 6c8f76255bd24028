#include "require.h"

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

} // namespace zoza
