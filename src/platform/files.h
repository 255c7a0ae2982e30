#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// File helpers for the program's own configuration files.
//
// The files are 8-bit text: every byte is one character (Latin-1), so a byte
// read is written back unchanged. Lines end in CR LF when written; on reading a
// CR LF or a lone LF ends a line and the last line may lack its end.
//
// The program's file names are matched without regard to case (it writes
// siteplan.jpg and opens Siteplan.jpg), also on a case-sensitive file system:
// resolve() finds the entry that already exists whatever its case, so a writer
// rewrites that file instead of creating a second one beside it.
//
// Failures to open, read or write are thrown as Failure with a description that
// names the file and the system's reason.
namespace files {

// `folder` and `name` joined with the platform's separator (none added when
// `folder` already ends in one).
QString join(const QString &folder, const QString &name);

// The path of the file or folder `name` inside `folder` as it exists on disk, its
// case ignored; an entry spelled exactly as asked is preferred. Nothing when
// `folder` holds no such entry.
std::optional<QString> findEntry(const QString &folder, const QString &name);

// findEntry(), or `folder` joined with `name` as given when no entry exists yet.
QString resolve(const QString &folder, const QString &name);

// Splits 8-bit text into lines as described above.
QStringList splitLines(const QByteArray &bytes);
// Each line as 8-bit text followed by CR LF. A character beyond 8 bits cannot be
// stored and becomes "?".
QByteArray joinLines(const QStringList &lines);

// Reads the whole file as lines. Throws Failure when it cannot be opened or read.
QStringList readLines(const QString &path);

// Replaces the file with `lines` in one step: the new text goes to a temporary
// file beside it, which takes the file's place only once fully written, so a
// crash or a full disk leaves the old file whole. Throws Failure on any error.
void writeLines(const QString &path, const QStringList &lines);

// Copies `source` over `target`, replacing it. False when it could not (no
// source yet, target not replaceable); callers go on without the backup.
bool backupCopy(const QString &source, const QString &target);

// The configuration writers' one step: the existing `iniName` in `folder` (any
// case) is copied to `bakName` (any case; a failure is ignored), then replaced
// with `lines` as writeLines() does. Throws Failure when the file cannot be written.
void replaceWithBackup(const QString &folder, const QString &iniName, const QString &bakName,
    const QStringList &lines);

// True when `path` is a folder that can be entered.
bool isEnterableFolder(const QString &path);
// Creates one folder whose parent exists; true on success.
bool makeFolder(const QString &path);

} // namespace files
