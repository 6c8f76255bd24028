#pragma once

// Small helpers that several of the window's command sources share.

#include "command_registry.h"
#include "document_access.h"
#include "zoza_json.h"

#include <QLatin1String>
#include <QStringList>

#include <initializer_list>

namespace zoza::mainwindow {

using zoza::window::idList;

// The song of a score document.
inline zoza::Json& songOf(zoza::Json& document)
{
    return document.at(zoza::doc::document::song);
}

inline const zoza::Json& songOf(const zoza::Json& document)
{
    return document.at(zoza::doc::document::song);
}

} // namespace zoza::mainwindow
