/*
 * Checks what assistive tools learn from the two controls, both by asking their accessible
 * interfaces and by catching the notices they send. The interface is usually fetched once and
 * asked again after each change, so its answers must follow the control's present state. Notices
 * are checked separately, through an observer that records them in order while it is in scope.
 */
#include "controls/controls_accessibility.h"
#include "controls/morph_display.h"
#include "controls/sensor.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Catches the notices the controls send to assistive tools while it lives.
class AccessibleEvents
{
public:
    // Keeps what the tests need after the notice has been delivered, as the event itself belongs
    // to its sender. The object pointer is only compared, not owned.
    struct Event
    {
        QObject *object;
        QAccessible::Event type;
        QVariant value;
    };

    AccessibleEvents()
    {
        // The callback holds this object's address, so it must be taken out again before the
        // object dies; the destructor does that.
        observeAccessibleNotices([this](QAccessibleEvent *event) {
            QVariant value;
            // Only a value change carries a value, and the cast is valid for that type alone.
            // Other notices are stored with an invalid QVariant.
            if (event->type() == QAccessible::ValueChanged)
                value = static_cast<QAccessibleValueChangeEvent *>(event)->value();
            m_events.push_back({ event->object(), event->type(), value });
        });
    }
    ~AccessibleEvents() { observeAccessibleNotices(nullptr); }

    const std::vector<Event> &events() const { return m_events; }

private:
    std::vector<Event> m_events;
};

TEST(DisplayAccessibility, NamedByItsCaptionWithTheShownValue)
{
    MorphDisplay display;
    display.setAccessibleName(QStringLiteral("Entrance"));
    display.setValue(QStringLiteral("-1234"));
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&display);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), u"Entrance");
    EXPECT_EQ(a->text(QAccessible::Value), u"-1234");
    EXPECT_TRUE(a->state().readOnly);
    ASSERT_NE(a->valueInterface(), nullptr);
    // The text is turned into a number for the value interface, so "-1234" is reported as the
    // double -1234.0.
    EXPECT_EQ(a->valueInterface()->currentValue(), QVariant(-1234.0));
}

TEST(DisplayAccessibility, ValueKeptCurrentAndAnnounced)
{
    MorphDisplay display;
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&display);
    AccessibleEvents events;
    struct Case
    {
        const char *shown;
        QVariant number; // what the value interface reports
    };
    const Case cases[] = {
        { "0", 0.0 },
        { "57", 57.0 },
        { "1.5", 1.5 },
        { "E-", QStringLiteral("E-") }, // not a number: the text itself
        { "", QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        const QString shown = QString::fromLatin1(c.shown);
        // One display and one interface serve all the cases, so a value remembered from an earlier
        // case would fail the checks below.
        display.setValue(shown);
        EXPECT_EQ(a->text(QAccessible::Value), shown);
        EXPECT_EQ(a->valueInterface()->currentValue(), c.number);
        ASSERT_FALSE(events.events().empty());
        const auto &last = events.events().back();
        EXPECT_EQ(last.object, &display);
        EXPECT_EQ(last.type, QAccessible::ValueChanged);
        EXPECT_EQ(last.value.toString(), shown);
    }
}

TEST(MarkerAccessibility, ValueAndStateFollowTheFields)
{
    Sensor marker;
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&marker);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), u"Sensor"); // until the unit's name is given
    marker.setAccessibleName(QStringLiteral("Entrance"));
    EXPECT_EQ(a->text(QAccessible::Name), u"Entrance");

    const std::uint8_t both = 0, one = 1;
    // Colours are numbers with red in the lowest byte: 255 is pure red, 33023 is 128 * 256 + 255,
    // thus red 255 with green 128, and 49152 is 192 * 256, green alone.
    constexpr quint32 orange = 33023, red = 255, green = 49152;
    struct Case
    {
        std::uint8_t type;
        const char *value1, *value2;
        quint32 back1, back2;
        const char *value, *state;
    };
    // The state comes from the background colours, not the values: orange is idle, green counting,
    // red stale. Two fields in the same state share one word; otherwise each is named, as in "A
    // counting, B idle". With type 1 only field A is reported, so the 99 and the red of the other
    // field leave no trace.
    const Case cases[] = {
        { both, "0", "0", orange, orange, "A 0, B 0", "idle" },
        { both, "57", "37", green, green, "A 57, B 37", "counting" },
        { both, "3", "0", green, orange, "A 3, B 0", "A counting, B idle" },
        { both, "57", "37", red, red, "A 57, B 37", "stale" },
        { one, "12", "99", green, red, "A 12", "counting" }, // the hidden field says nothing
        { both, "", "-2", orange, green, "A , B -2", "A idle, B counting" },
    };
    // The marker is reused, so every case sets the type, both values and both colours; anything
    // left out would carry over from the case before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        marker.SetType(c.type);
        marker.setValue1(QString::fromLatin1(c.value1));
        marker.setValue2(QString::fromLatin1(c.value2));
        marker.setBackColor1(c.back1);
        marker.setBackColor2(c.back2);
        EXPECT_EQ(a->text(QAccessible::Value), QString::fromLatin1(c.value));
        EXPECT_EQ(a->text(QAccessible::Description), QString::fromLatin1(c.state));
    }
}

TEST(MarkerAccessibility, ChangesAreAnnounced)
{
    Sensor marker;
    AccessibleEvents events;
    // Returns a copy, which stays valid when later notices make the vector grow. It must not be
    // called before the first notice, hence the size check ahead of its first use.
    auto last = [&events] { return events.events().back(); };

    marker.setValue1(QStringLiteral("57"));
    ASSERT_EQ(events.events().size(), 1u);
    EXPECT_EQ(last().object, &marker);
    EXPECT_EQ(last().type, QAccessible::ValueChanged);
    EXPECT_EQ(last().value.toString(), u"A 57, B 0");

    marker.setValue2(QStringLiteral("37"));
    EXPECT_EQ(last().value.toString(), u"A 57, B 37");

    // Turning field B green changes its state but not its number, so the notice concerns the
    // description rather than the value.
    marker.setBackColor2(49152);
    EXPECT_EQ(last().type, QAccessible::DescriptionChanged);
    EXPECT_EQ(last().object, &marker);

    const std::uint8_t one = 1;
    marker.SetType(one);
    const auto &all = events.events();
    // Looks at the last two notices, so the value change may come just before or just after
    // another one. The new value is "A 57", as field B is no longer reported.
    EXPECT_TRUE(std::any_of(all.end() - 2, all.end(), [](const AccessibleEvents::Event &e) {
        return e.type == QAccessible::ValueChanged && e.value.toString() == u"A 57";
    }));
    // The text colours tell nothing that assistive tools read.
    const auto before = events.events().size();
    marker.setForeColor1(16777215);
    EXPECT_EQ(events.events().size(), before);
}

} // namespace
