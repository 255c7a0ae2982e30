#include "controls/font_families.h"

#include <QFontDatabase>

QStringList installedFamily(const QStringList &families)
{
    // The font database's own family names: no fontconfig alias is looked up, so a
    // family that fontconfig merely maps elsewhere counts as missing.
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : families) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return { family };
    }
    return families;
}

const QStringList &arialFamilies()
{
    static const QStringList families
        = installedFamily({ QStringLiteral("Arial"), QStringLiteral("Liberation Sans") });
    return families;
}

const QStringList &tahomaFamilies()
{
    static const QStringList families
        = installedFamily({ QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans") });
    return families;
}
