#include "platform/property_bag.h"

QVariant PropertyBag::read(const QString &name, const QVariant &defaultValue) const
{
    const auto it = m_entries.constFind(keyOf(name));
    return it == m_entries.constEnd() ? defaultValue : it->value;
}

void PropertyBag::write(const QString &name, const QVariant &value, const QVariant &defaultValue)
{
    if (value == defaultValue) {
        m_entries.remove(keyOf(name));
        return;
    }
    m_entries.insert(keyOf(name), Entry { name, value });
}

bool PropertyBag::contains(const QString &name) const { return m_entries.contains(keyOf(name)); }

QStringList PropertyBag::names() const
{
    QStringList result;
    for (const Entry &entry : m_entries)
        result << entry.name;
    return result;
}
