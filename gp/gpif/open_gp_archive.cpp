#include "gp/gpif/open_gp_archive.h"

#include <stdexcept>

namespace zoza::gp {

nlohmann::json openGpArchive(const QByteArray&)
{
    throw std::runtime_error("Could not read GP archive");
}

} // namespace zoza::gp
