#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <functional>

class MorphDisplay;
class Sensor;

// Assistive tools (screen readers, magnifiers) reach widgets through Qt's
// accessibility interfaces. The painted controls have no text of their own for
// Qt to report, so they bring their own interfaces:
// - a zone display (MorphDisplay) is static text named by its accessible name
//   (the zone's caption, set by the window that holds it); its value is the text
//   it shows, and a number also through the value interface;
// - a unit's marker (Sensor) is static text named by its accessible name (the
//   unit's name, set by the window that holds it); its value is what it shows,
//   "A 57, B 37" ("A 57" for a one-channel marker), its description the state its
//   colours tell: "counting", "stale" or "idle" ("A counting, B idle" when the
//   two channels differ).
//
// The controls install the factory themselves when the first one is built.
void installControlsAccessibility();

// Tells assistive tools that the value shown by `widget` changed.
void announceValueChange(QWidget *widget, const QVariant &value);
// Tells assistive tools that the description of `widget` changed.
void announceDescriptionChange(QWidget *widget);
// Tells assistive tools that `widget` has something the user must hear now (its
// description holds it).
void announceAlert(QWidget *widget);

// What a marker shows and what its colours tell, as assistive tools read them.
QString sensorValueText(const Sensor &sensor);
QString sensorStateText(const Sensor &sensor);

// Every notice the controls send passes `observer` too (none: pass nothing).
// Headless platforms have no accessibility bridge, so Qt drops the notices
// before any handler of its own sees them; this is how they are watched there.
using AccessibleNoticeObserver = std::function<void(QAccessibleEvent *)>;
void observeAccessibleNotices(AccessibleNoticeObserver observer);

class MorphDisplayAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit MorphDisplayAccessible(QWidget *widget);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // The shown text as a number when it is one; else the text itself.
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &) override { } // it shows, it is not set
    QVariant maximumValue() const override { return {}; }
    QVariant minimumValue() const override { return {}; }
    QVariant minimumStepSize() const override { return {}; }

private:
    MorphDisplay *display() const;
};

class SensorAccessible : public QAccessibleWidget
{
public:
    explicit SensorAccessible(QWidget *widget);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
};
