/*
 * Serves reads, writes and presence tests from one linear, case-insensitive search over a vector,
 * so two spellings of a name reach the same entry.
 */
#include "platform/property_bag.h"

#include <algorithm>

std::vector<PropertyBag::Entry>::const_iterator PropertyBag::find(const QString &name) const
{
    return std::find_if(m_entries.cbegin(), m_entries.cend(),
        [&name](const Entry &entry) { return entry.name.compare(name, Qt::CaseInsensitive) == 0; });
}

QVariant PropertyBag::read(const QString &name, const QVariant &defaultValue) const
{
    const auto it = find(name);
    return it == m_entries.cend() ? defaultValue : it->value;
}

void PropertyBag::write(const QString &name, const QVariant &value, const QVariant &defaultValue)
{
    const auto it = find(name);
    // find() is const and yields a const_iterator, through which no value can be assigned, so the
    // position is kept as an index; for an absent name it equals the size and must not be used.
    const auto index = it - m_entries.cbegin();
    if (value == defaultValue) {
        if (it != m_entries.cend())
            m_entries.erase(m_entries.begin() + index);
        return;
    }
    if (it != m_entries.cend())
        m_entries[std::size_t(index)].value = value;
    else
        m_entries.push_back(Entry { name, value });
}

bool PropertyBag::contains(const QString &name) const
{
    return find(name) != m_entries.cend();
}

QStringList PropertyBag::names() const
{
    QStringList result;
    for (const Entry &entry : m_entries)
        result << entry.name;
    return result;
}
