/*
 * Ties combo box entries to stored numbers through item data, so callers pass and receive numbers,
 * not list positions.
 */
#include "dialogs/combo_values.h"

#include <QComboBox>

namespace {
constexpr int kExtraRole = Qt::UserRole + 1;
}

void fillValues(QComboBox *list, const QStringList &texts, int firstValue)
{
    list->clear();
    int value = firstValue;
    for (const QString &text : texts)
        list->addItem(text, value++);
}

void selectValue(QComboBox *list, int value)
{
    // Extra entries are appended and marked with kExtraRole, so checking the last entry finds an
    // earlier one before the search.
    const int last = list->count() - 1;
    if (last >= 0 && list->itemData(last, kExtraRole).toBool())
        list->removeItem(last);
    int index = list->findData(value);
    if (index < 0) {
        list->addItem(QStringLiteral("(stored %1)").arg(value), value);
        index = list->count() - 1;
        list->setItemData(index, true, kExtraRole);
    }
    list->setCurrentIndex(index);
}

int chosenValue(const QComboBox *list)
{
    return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
}
