#pragma once

#include <exception>
#include <string>

#include "gp5_stream.h"

namespace zoza::test {

// The message of the exception that f throws, or "<no error>".
template <typename F>
std::string errorOf(F f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

inline gp::Gp5Stream readerOf(const QByteArray& bytes, int major, bool v510 = false)
{
    gp::Gp5Stream s = gp::Gp5Stream::reader(bytes);
    s.major = major;
    s.isV510 = v510;
    return s;
}

inline gp::Gp5Stream writerOf(bool v510 = true)
{
    gp::Gp5Stream s = gp::Gp5Stream::writer();
    s.major = 5;
    s.isV510 = v510;
    return s;
}

} // namespace zoza::test
