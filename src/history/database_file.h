#pragma once

#include <QString>

namespace history {

// Makes an empty history database at `path` when none is there yet, so that the file
// takes the mode the process's umask gives. SQLite makes its own with 0644 whatever the
// umask, and the -wal and -shm files beside it take the database's mode: in a folder
// that several users share through its group (app/shared_folder.h), each of them can
// then write all three. SQLite takes an empty file for an empty database. Nothing
// happens when the file exists or cannot be made (the store then says why).
void createDatabaseFile(const QString &path);

} // namespace history
