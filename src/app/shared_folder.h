#pragma once

#include <QString>
#include <sys/types.h>

// Several users may share one program folder: an administrator gives it to a group,
// with set-group-ID and group write (chgrp GROUP DIR; chmod 2775 DIR). Every folder
// and file made in it then belongs to that group, and it must be group-writable too, or
// the next user could not rewrite a configuration file or record into a history
// (SQLite needs write access to the database and its -wal and -shm files).
//
// The process's umask decides the mode of everything the program makes, so for such a
// folder the group-write bit is taken out of it: the folders and files made there, the
// history's database included, get group write. The rest of the user's umask stands:
// a umask that keeps the group from reading keeps it from writing too.

// The umask to work under for a program folder with the mode `folderMode` (as
// stat() gives it), starting from the process's `umask`.
mode_t umaskForFolder(mode_t umask, mode_t folderMode);

// Sets the process's umask for the program folder `folder` (see above); an unreadable
// folder leaves it as it is.
void shareNewFilesWithFolderGroup(const QString &folder);
