#pragma once

#include <QString>
#include <QStringList>

namespace history {

// The step from schema version 1 to 2: the table of the zones' changes of state.
QStringList schemaVersion2(bool sqlite);

// The name of that table.
inline const QString kStateChangeTable = QStringLiteral("state_change");

} // namespace history
