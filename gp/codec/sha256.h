#pragma once

#include <string>

#include <QByteArray>

namespace zoza::gp {

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits. Every read
// and every verified save hashes a whole file: where the processor has the
// SHA instructions they do it, else the Qt implementation does.
std::string sha256Hex(const QByteArray& bytes);

} // namespace zoza::gp
