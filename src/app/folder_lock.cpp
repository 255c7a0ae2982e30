#include "app/folder_lock.h"

#include "platform/files.h"

#include <QDir>

FolderLock::FolderLock(const QString &programFolder)
    : m_folder(programFolder)
    , m_file(files::join(programFolder, QLatin1String(kFileName)))
{
    // Qt also calls a lock stale once its file is older than the stale time, even while
    // its process runs; a monitor holds its lock for months, so only a process that is
    // gone makes it stale.
    m_file.setStaleLockTime(0);
    if (m_file.tryLock(0))
        m_state = State::Held;
    else
        m_state = m_file.error() == QLockFile::LockFailedError ? State::InUse : State::Unavailable;
}

QString FolderLock::inUseText() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    const QString folder = QDir::toNativeSeparators(m_folder);
    if (!m_file.getLockInfo(&pid, &host, &application))
        return QStringLiteral("The program folder %1 is already in use by a running Siteplan. "
                              "Only one Siteplan at a time can count into a folder.")
            .arg(folder);
    return QStringLiteral("The program folder %1 is already in use by a running Siteplan "
                          "(process %2 on %3). Only one Siteplan at a time can count into a "
                          "folder.")
        .arg(folder, QString::number(pid), host.isEmpty() ? QStringLiteral("this host") : host);
}

QString FolderLock::problem() const
{
    return QStringLiteral("%1 cannot be made (%2)")
        .arg(QDir::toNativeSeparators(m_file.fileName()),
            m_file.error() == QLockFile::PermissionError ? QStringLiteral("no permission")
                                                         : QStringLiteral("unknown error"));
}
