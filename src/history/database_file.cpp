/*
 * Creates an absent database file; NewOnly keeps one made meanwhile from being truncated.
 */
#include "history/database_file.h"

#include <QFile>

namespace history {

void createDatabaseFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

} // namespace history
