#pragma once

// Small helpers the editing commands share.

#include "command_registry.h"
#include "document_access.h"
#include "zoza_json.h"

#include <QLatin1String>
#include <QStringList>

#include <initializer_list>

namespace zoza::window::editing_commands {

// The song of a score document.
inline const zoza::Json& songOf(const zoza::Json& document)
{
    return document.at(zoza::doc::document::song);
}

} // namespace zoza::window::editing_commands
