/*
 * Keeps a list of alarm lines, newest on top, that stays hidden until the first alarm. add drops
 * the changes that alarms rejects, formats the rest with lineText, trims the oldest lines and
 * announces the new one. add and clearAlarms emit linesChanged last, when count and visibility are
 * settled, so a receiver can ask neededHeight for the new height.
 */
#include "limits_view/alarm_strip.h"

#include "controls/controls_accessibility.h"

#include <QAccessible>

AlarmStrip::AlarmStrip(QWidget *parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("lstAlarms"));
    setAccessibleName(QStringLiteral("Alarms"));
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::TabFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(255, 240, 240));
    colours.setColor(QPalette::Text, QColor(140, 0, 0));
    setPalette(colours);
    hide();
}

bool AlarmStrip::alarms(const limits::StateChange &change)
{
    return change.from != change.to
        && (change.to == limits::ZoneState::Full || change.to == limits::ZoneState::NoData);
}

QString AlarmStrip::lineText(const limits::StateChange &change)
{
    QString line = change.at.toLocalTime().toString(QStringLiteral("HH:mm:ss"))
        + QStringLiteral("  ") + change.zoneName + QStringLiteral(": ")
        + limits::stateWord(change.to);
    // A total of 34 against a full level of 30 ends the line in "Full (34 / 30)".
    if (change.to == limits::ZoneState::Full && change.total && change.levels.fullAt)
        line += QStringLiteral(" (%1 / %2)").arg(*change.total).arg(*change.levels.fullAt);
    return line;
}

bool AlarmStrip::add(const limits::StateChange &change)
{
    if (!alarms(change))
        return false;
    auto *item = new QListWidgetItem(lineText(change));
    insertItem(0, item);
    // The oldest line is at the end; takeItem hands over ownership, so the item must be deleted
    // here.
    while (count() > kKept)
        delete takeItem(count() - 1);
    scrollToTop();
    show();
    // The newest line is what a screen reader should say now.
    setAccessibleDescription(item->text());
    announceAlert(this);
    Q_EMIT linesChanged();
    return true;
}

void AlarmStrip::clearAlarms()
{
    clear();
    hide();
    setAccessibleDescription(QString());
    Q_EMIT linesChanged();
}

int AlarmStrip::neededHeight() const
{
    if (count() == 0)
        return 0;
    const int line = fontMetrics().height() + 2;
    // Lines past kShownLines add no height and are reached by scrolling.
    return std::min(count(), kShownLines) * line + 2 * frameWidth() + 2;
}
