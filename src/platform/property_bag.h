#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// The stored property set of one component, kept with the window that holds it.
// Names are compared without regard to case. A value equal to its default is not
// stored (and removes what was stored under that name), so a component saved
// without changes leaves the bag empty. Entries keep the order they were first
// written in.
class PropertyBag
{
public:
    QVariant read(const QString &name, const QVariant &defaultValue) const;
    void write(const QString &name, const QVariant &value, const QVariant &defaultValue);

    bool contains(const QString &name) const;
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    // The stored names, in the spelling they were written with.
    QStringList names() const;
    void clear() { m_entries.clear(); }

private:
    struct Entry
    {
        QString name;
        QVariant value;
    };
    std::vector<Entry>::const_iterator find(const QString &name) const;

    std::vector<Entry> m_entries;
};
