#include "main_window/zone_display.h"

#include <QLabel>

// Interim face until the seven-segment display joins the build: the value as
// large green text on the button face.
QWidget *CreateZoneDisplay(QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(QStringLiteral("DD"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFrameShape(QFrame::Box);
    QFont font = label->font();
    font.setPixelSize(26);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgb(0,192,0)"));
    return label;
}

void SetZoneDisplayValue(QWidget *display, const QString &value)
{
    static_cast<QLabel *>(display)->setText(value);
}

QString ZoneDisplayValue(const QWidget *display)
{
    return static_cast<const QLabel *>(display)->text();
}
