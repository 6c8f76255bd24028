#pragma once

#include <string>

#include <QByteArray>

namespace zoza::gp {

// True for the leading bytes of the archive formats that the library reads
// but does not write: "PK" (ZIP), "BCFS" and "BCFZ" (the older container).
bool beginsWithArchiveMagic(const QByteArray& bytes);

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(const QByteArray& bytes);

} // namespace zoza::gp
