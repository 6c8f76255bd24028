#pragma once

// The one way a check reports a failure to the user: std::runtime_error with
// the message. Every library below the interface uses these instead of a
// helper of its own.

#include <string>

namespace zoza {

[[noreturn]] void fail(const char* message);
[[noreturn]] void fail(const std::string& message);

// Fails with the message unless the condition holds.
inline void require(bool condition, const char* message)
{
    if (!condition)
        fail(message);
}

inline void require(bool condition, const std::string& message)
{
    if (!condition)
        fail(message);
}

} // namespace zoza
