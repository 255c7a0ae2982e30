#pragma once

#include "limits/zone_state.h"

#include <QListWidget>

// The alarm strip above the zone panel: one line for each zone that became full or
// lost its data, the newest first, with the local time. Hidden while it has none;
// it keeps the latest 50 and shows up to three lines at once (the rest by scrolling).
class AlarmStrip : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int kKept = 50;
    static constexpr int kShownLines = 3;

    explicit AlarmStrip(QWidget *parent = nullptr);

    // True when `change` gives a line (entering Full or No data).
    static bool alarms(const limits::StateChange &change);
    // The line of `change`, as the strip shows it.
    static QString lineText(const limits::StateChange &change);

    // Adds the line of `change` when it alarms; true when it did.
    bool add(const limits::StateChange &change);
    void clearAlarms();
    // The height the strip needs for its lines; 0 without any.
    int neededHeight() const;

Q_SIGNALS:
    void linesChanged();
};
