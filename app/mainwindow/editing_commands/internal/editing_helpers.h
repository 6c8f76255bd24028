#pragma once

// Small helpers the editing commands share.

#include "document_access.h"
#include "zoza_json.h"

#include <QLatin1String>
#include <QStringList>

#include <initializer_list>

namespace zoza::window::editing_commands {

// Action ids as the list that registers a command under them.
inline QStringList idList(std::initializer_list<const char*> ids)
{
    QStringList out;
    for (const char* id : ids)
        out << QLatin1String(id);
    return out;
}

// The song of a score document.
inline const zoza::Json& songOf(const zoza::Json& document)
{
    return document.at(zoza::doc::document::song);
}

} // namespace zoza::window::editing_commands
