/*
 * Finds, reads and rewrites line-based text files whose names are matched without regard to case.
 * resolve() gives the path of an existing entry through findEntry(), or a new one through join();
 * readLines() and writeLines() put disk access and error reporting around splitLines() and
 * joinLines(). replaceWithBackup() chains these steps: resolve, copy, write.
 */
#include "platform/files.h"

#include "platform/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace files {

static bool endsWithSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator());
}

// An empty folder gives the bare name, relative to the current directory; a separator put in front
// would point at the root instead.
QString join(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || endsWithSeparator(folder))
        return folder + name;
    return folder + QDir::separator() + name;
}

std::optional<QString> findEntry(const QString &folder, const QString &name)
{
    const QString exact = join(folder, name);
    if (QFileInfo::exists(exact))
        return exact;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // Sorted so that two entries differing only in case always give the same pick.
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return join(folder, entry);
    }
    return std::nullopt;
}

QString resolve(const QString &folder, const QString &name)
{
    return findEntry(folder, name).value_or(join(folder, name));
}

QStringList splitLines(const QByteArray &bytes)
{
    QStringList lines;
    qsizetype start = 0;
    // Ending at the last byte means a final LF adds no empty line: "a\r\nb\n" gives "a" and "b",
    // and empty input gives no lines.
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            lines << QString::fromLatin1(bytes.mid(start));
            break;
        }
        qsizetype length = end - start;
        // The length test keeps the look-back inside the current line; on an empty line at the
        // start of the data, end - 1 would be -1.
        if (length > 0 && bytes.at(end - 1) == '\r')
            --length;
        lines << QString::fromLatin1(bytes.mid(start, length));
        start = end + 1;
    }
    return lines;
}

QByteArray joinLines(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += line.toLatin1();
        bytes += "\r\n";
    }
    return bytes;
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot open %1: %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got without reporting a failure, so only the file's error
    // state tells a broken read from a short file.
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Cannot read %1: %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
    return splitLines(bytes);
}

void writeLines(const QString &path, const QStringList &lines)
{
    QSaveFile file(path);
    const QByteArray bytes = joinLines(lines);
    QString reason;
    // Unbuffered: a buffered QSaveFile loses a short write (disk full, size limit)
    // and commits the truncated file; written directly, the short count shows.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
    } else if (const qint64 written = file.write(bytes); written != bytes.size()) {
        // write() returns -1 on an error, which the message shows as 0 bytes.
        reason = QStringLiteral("only %1 of %2 bytes could be written")
                     .arg(std::max<qint64>(written, 0))
                     .arg(bytes.size());
        file.cancelWriting();
    } else if (!file.commit()) {
        reason = file.errorString();
    }
    if (!reason.isEmpty())
        throw Failure(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

bool backupCopy(const QString &source, const QString &target)
{
    if (!QFileInfo(source).isFile())
        return false;
    // QFile::copy() does not overwrite an existing file, so the old target has to go first.
    if (QFileInfo(target).isFile() && !QFile::remove(target))
        return false;
    return QFile::copy(source, target);
}

void replaceWithBackup(
    const QString &folder, const QString &iniName, const QString &bakName, const QStringList &lines)
{
    const QString target = resolve(folder, iniName);
    // The copy must come before the write, while the target still holds the old text. Its result
    // is ignored because on a first save there is nothing to copy.
    backupCopy(target, resolve(folder, bakName));
    writeLines(target, lines);
}

bool isEnterableFolder(const QString &path)
{
    const QFileInfo info(path);
#ifdef Q_OS_WIN
    return info.isDir();
#else
    // On Unix the execute permission of a folder is the right to enter it; being a folder is not
    // enough.
    return info.isDir() && info.isExecutable();
#endif
}

bool makeFolder(const QString &path)
{
    // mkdir() creates no missing parents, and gives false for a folder that already exists.
    return QDir().mkdir(path);
}

} // namespace files
