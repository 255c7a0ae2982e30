#pragma once

#include <QString>
#include <QStringList>

namespace history {

// The step from schema version 1 to 2: the table of the zones' changes of state.
QStringList schemaVersion2(bool sqlite);

// The step from schema version 2 to 3: what the central forwarder needs of a history,
// the zones' definitions and its progress (central/forwarder.h).
QStringList schemaVersion3(bool sqlite);

// The name of that table.
inline const QString kStateChangeTable = QStringLiteral("state_change");

} // namespace history
