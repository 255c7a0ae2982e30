/*
 * Lets files made in a group-shared program folder be group-writable by adjusting the process's
 * umask to the folder's mode.
 */
#include "app/shared_folder.h"

#include <QFile>

#include <sys/stat.h>

mode_t umaskForFolder(mode_t umask, mode_t folderMode)
{
    const bool shared = (folderMode & S_ISGID) != 0 && (folderMode & S_IWGRP) != 0;
    if (!shared || (umask & S_IRGRP) != 0)
        return umask;
    // For a folder of mode 2775, a umask of 022 becomes 002, while 077 was returned unchanged
    // above.
    return umask & ~mode_t(S_IWGRP);
}

void shareNewFilesWithFolderGroup(const QString &folder)
{
    struct stat status = {};
    // umask() tells the old mask only by setting a new one, hence the two calls below.
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
        return;
    const mode_t current = ::umask(0);
    ::umask(umaskForFolder(current, status.st_mode));
}
