#include "controls/controls_accessibility.h"
#include "controls/morph_display.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Catches the notices the controls send to assistive tools while it lives.
class AccessibleEvents
{
public:
    struct Event
    {
        QObject *object;
        QAccessible::Event type;
        QVariant value;
    };

    AccessibleEvents()
    {
        observeAccessibleNotices([this](QAccessibleEvent *event) {
            QVariant value;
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

} // namespace
