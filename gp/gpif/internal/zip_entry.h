#pragma once

#include <QByteArray>

#include <optional>

namespace zoza::gp {

// The data of the index-th entry of the ZIP archive's central directory (the
// order in which Qt's ZIP reader lists them), stored or deflated. The entry
// must produce exactly its declared uncompressed size: inflation stops there,
// so an entry that understates its size is refused instead of growing without
// bound. Nothing when the entry cannot be read.
std::optional<QByteArray> readZipEntry(const QByteArray& archive, int index);

} // namespace zoza::gp
