// The History window can be used with the keyboard alone and read by assistive tools:
// Tab visits every control in reading order, captions are the fields' labels and the
// fields without a caption have names of their own.
#include "support/accessibility_support.h"
#include "window_fixture.h"

#include <QAbstractSpinBox>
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
