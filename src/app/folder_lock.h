#pragma once

#include <QLockFile>
#include <QString>

// One running monitor per program folder. Two monitors on one folder would both
// record every reading and each count the same growth from its own previous sample,
// so the second start is refused before it writes anything.
//
// The lock is a file in the program folder that holds the process's ID, host and
// name while the monitor runs; it is removed when the monitor ends. A file left by a
// monitor that crashed names a process that no longer runs on this host, and the next
// start takes it over. One left by another host cannot be checked from here and
// stays in force until removed by hand. An export only reads and takes no lock.
class FolderLock
{
public:
    enum class State
    {
        Held, // this process holds it
        InUse, // a running monitor holds it: inUseText() says which
        Unavailable, // no lock file can be made (a read-only folder): problem() says why
    };

    static constexpr char kFileName[] = "siteplan.lock";

    // Tries once, without waiting.
    explicit FolderLock(const QString &programFolder);

    State state() const { return m_state; }
    // For InUse: one line for the operator naming the folder and the process.
    QString inUseText() const;
    // For Unavailable: one line.
    QString problem() const;

private:
    QString m_folder;
    QLockFile m_file;
    State m_state = State::Unavailable;
};
