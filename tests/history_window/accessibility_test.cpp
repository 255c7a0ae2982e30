// The History window can be used with the keyboard alone and read by assistive tools:
// Tab visits every control in reading order, captions are the fields' labels and the
// fields without a caption have names of their own.
#include "support/accessibility_support.h"
#include "window_fixture.h"

#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QChartView>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace {

using namespace windowtest;

QString nameOf(QWidget *widget)
{
    QAccessibleInterface *a = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return a ? a->text(QAccessible::Name) : QString();
}

// The widget the keyboard focus lands on for `widget`.
QWidget *focusOf(QWidget *widget)
{
    while (widget && widget->focusProxy())
        widget = widget->focusProxy();
    return widget;
}

using Accessibility = HistoryWindowTest;

TEST_F(Accessibility, TabVisitsEveryControlInReadingOrderOnBothTabs)
{
    const auto window = open();
    child<QCheckBox>(*window, "ChkCompare")->setChecked(true); // the compared day can be reached
    auto *tabs = child<QTabWidget>(*window, "tabViews");
    for (int tab : { 0, 1 }) {
        SCOPED_TRACE(tab == 0 ? "chart" : "table");
        tabs->setCurrentIndex(tab);
        std::vector<QWidget *> expected { focusOf(child<QDateEdit>(*window, "dtpDay")),
            child<QCheckBox>(*window, "ChkCompare"),
            focusOf(child<QDateEdit>(*window, "dtpCompare")),
            child<QComboBox>(*window, "CboMeasure"), child<QComboBox>(*window, "CboInterval"),
            tabs->tabBar() };
        if (tab == 1)
            expected.push_back(child<QTableView>(*window, "LsvHistory"));
        for (QWidget *widget :
            std::initializer_list<QWidget *> { child<QPushButton>(*window, "CmdAllZones"),
                child<QPushButton>(*window, "CmdNoZones"), child<QListWidget>(*window, "LsvZones"),
                child<QPushButton>(*window, "CmdExport"), child<QPushButton>(*window, "CmdClose") })
            expected.push_back(widget);

        expectTabWalk(window.get(), expected);
    }
}

TEST_F(Accessibility, CaptionsAreLabelsAndEveryControlHasAName)
{
    const auto window = open();
    window->show();
    struct Captioned
    {
        const char *caption;
        QWidget *field;
    };
    const Captioned captioned[] = {
        { "Day:", child<QDateEdit>(*window, "dtpDay") },
        { "Show:", child<QComboBox>(*window, "CboMeasure") },
        { "Interval:", child<QComboBox>(*window, "CboInterval") },
    };
    for (const Captioned &c : captioned)
        EXPECT_EQ(widgetLabelledBy(window.get(), QString::fromLatin1(c.caption)), c.field)
            << c.caption;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->buddy()) {
            EXPECT_FALSE(label->text().contains(u'&')) << label->text().toStdString();
        }
    }

    struct Named
    {
        const char *name;
        QWidget *widget;
    };
    const Named named[] = {
        { "Compare with:", child<QCheckBox>(*window, "ChkCompare") },
        { "Compared day", child<QDateEdit>(*window, "dtpCompare") },
        { "Zones", child<QListWidget>(*window, "LsvZones") },
        { "All zones", child<QPushButton>(*window, "CmdAllZones") },
        { "No zones", child<QPushButton>(*window, "CmdNoZones") },
        { "Chart", child<QChartView>(*window, "chartView") },
        { "History table", child<QTableView>(*window, "LsvHistory") },
        { "Export CSV...", child<QPushButton>(*window, "CmdExport") },
        { "Close", child<QPushButton>(*window, "CmdClose") },
    };
    for (const Named &n : named)
        EXPECT_EQ(nameOf(n.widget), QString::fromLatin1(n.name)) << n.name;

    // Every control the keyboard reaches is named, by itself or by its caption.
    child<QTabWidget>(*window, "tabViews")->setCurrentIndex(1);
    for (QWidget *control : keyboardControls(window.get())) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(a, nullptr);
        const bool labelled = !a->relations(QAccessible::Label).isEmpty();
        EXPECT_TRUE(labelled || !a->text(QAccessible::Name).isEmpty())
            << control->metaObject()->className() << " " << control->objectName().toStdString();
    }
    // The chart's description says what it shows and where its numbers can be read.
    EXPECT_EQ(child<QChartView>(*window, "chartView")->accessibleDescription(),
        QStringLiteral("North, Tuesday 12 May 2026. The Table tab holds the same numbers."));
}

TEST_F(Accessibility, TheWindowIsAWindowNamedByItsTitle)
{
    const auto window = open();
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(window.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Window);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("History: North"));
    window->showLocation(folder, QStringLiteral("South"));
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("History: South"));
}

// Alt+Down and F4 open the calendar of either date field without changing its day; in
// the calendar the arrow keys move and Return takes the day and closes it.
TEST_F(Accessibility, AltDownAndF4OpenTheCalendarOfTheDateFields)
{
    const auto window = open();
    child<QCheckBox>(*window, "ChkCompare")->setChecked(true);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const struct
    {
        const char *key;
        Qt::Key code;
        Qt::KeyboardModifiers modifiers;
    } keys[]
        = { { "Alt+Down", Qt::Key_Down, Qt::AltModifier }, { "F4", Qt::Key_F4, Qt::NoModifier } };
    for (const char *name : { "dtpDay", "dtpCompare" }) {
        for (const auto &k : keys) {
            SCOPED_TRACE(std::string(name) + " " + k.key);
            auto *field = child<QDateEdit>(*window, name);
            const QDate before = field->date();
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClick(focusOf(field), k.code, k.modifiers);
            EXPECT_EQ(field->date(), before) << "the key opens the calendar, it does not step";
            QWidget *popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr) << "no calendar opened";
            EXPECT_EQ(popup, field->calendarWidget()->window());
            EXPECT_TRUE(field->calendarWidget()->isVisible());
            // Keys go where the keyboard sends them: to the open calendar.
            QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Right);
            QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "Return closes the calendar";
            EXPECT_EQ(field->date(), before.addDays(1));
        }
    }
    // A disabled field opens nothing.
    child<QCheckBox>(*window, "ChkCompare")->setChecked(false);
    auto *compare = child<QDateEdit>(*window, "dtpCompare");
    QTest::keyClick(compare, Qt::Key_F4);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The days with readings, bold in the calendar, reach screen readers too: each date
// field's description says whether its day has readings and names the nearest ones.
TEST_F(Accessibility, TheDateFieldsNameTheNearestDaysWithReadings)
{
    const auto window = open();
    auto *day = child<QDateEdit>(*window, "dtpDay");
    auto *compare = child<QDateEdit>(*window, "dtpCompare");
    const auto description = [](QWidget *field) {
        return QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description);
    };
    EXPECT_TRUE(description(day).startsWith(QStringLiteral("The day shown;")))
        << description(day).toStdString();
    EXPECT_TRUE(description(day).endsWith(QStringLiteral(
        ". This day has readings; the nearest other days with readings are Tuesday 5 May 2026 "
        "before it and none after it.")))
        << description(day).toStdString();

    day->setDate(QDate(2026, 5, 8)); // the compared day follows, to 1 May
    EXPECT_TRUE(description(day).endsWith(QStringLiteral(
        ". No readings on this day; the nearest days with readings are Tuesday 5 May 2026 "
        "before it and Tuesday 12 May 2026 after it.")))
        << description(day).toStdString();
    EXPECT_TRUE(description(compare).endsWith(QStringLiteral(
        ". No readings on this day; the nearest days with readings are none before it and "
        "Tuesday 5 May 2026 after it.")))
        << description(compare).toStdString();

    // A reading of today (after the fixture's days) is named as soon as the window hears of it.
    ASSERT_GT(QDate::currentDate(), kDay);
    site.counts(1, 1, 0);
    site.counts(2, 0, 0);
    site.counts(3, 0);
    history::Writer today { ZoneTotal, history::Settings() };
    today.write(folder, site.reading(QDateTime::currentSecsSinceEpoch()));
    ASSERT_EQ(today.statusText(), QString());
    today.close();
    window->readingWritten(folder);
    day->setDate(kDay);
    EXPECT_TRUE(description(day).endsWith(
        QStringLiteral("Tuesday 5 May 2026 before it and %1 after it.")
            .arg(QDate::currentDate().toString(QStringLiteral("dddd d MMMM yyyy")))))
        << description(day).toStdString();
}

TEST_F(Accessibility, GapsReadAsNoReading)
{
    const auto window = open();
    const historywindow::HistoryTableModel &model = *window->tableModel();
    // 15-minute rows: 09:00 holds a value, 09:30 none.
    EXPECT_EQ(model.index(36, 2).data(Qt::AccessibleTextRole).toString(), QStringLiteral("28"));
    EXPECT_EQ(
        model.index(38, 2).data(Qt::AccessibleTextRole).toString(), QStringLiteral("no reading"));
    EXPECT_EQ(model.index(38, 2).data(Qt::DisplayRole).toString(), QString());
}

} // namespace
