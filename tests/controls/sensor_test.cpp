/*
 * Builds Sensor widgets, feeds them setter calls and hand-made Qt events, and checks sizes,
 * tooltips, painted pixels and emitted signals. Events go through QApplication::sendEvent, which
 * calls the widget before it returns, so a Spy connected beforehand can be read on the next line
 * without an event loop. Painting is checked on an image from grab(), which renders the widget
 * without showing it. Mouse-move and drag-over positions arrive at 15 twips to the pixel, while
 * the events, the field rectangles and DragRequested use pixels.
 */
#include "controls/sensor.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QVariant>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Every emission of a signal, its arguments as variants.
struct Spy
{
    template <typename... Args> Spy(Sensor *sender, void (Sensor::*signal)(Args...))
    {
        // The lambda keeps the Spy's address, so a Spy has to stay where it is while the sensor
        // can emit; the tests declare it after the sensor and never copy it.
        QObject::connect(sender, signal, [this](Args... args) {
            calls.push_back(QVariantList { QVariant::fromValue(args)... });
        });
    }
    int count() const { return int(calls.size()); }
    // vector::at throws on an index past the last call, so the tests assert the count before they
    // read arguments.
    const QVariantList &at(int i) const { return calls.at(std::size_t(i)); }
    std::vector<QVariantList> calls;
};

// Red sits in the lowest byte, the reverse of Qt's own QRgb order: 49152 is 0xC000, giving red 0,
// green 192, blue 0.
QColor rgb(quint32 ref)
{
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// `button` is the one whose change causes the event and `buttons` are those held after it: a left
// press passes LeftButton twice, its release LeftButton and NoButton, a move NoButton and whatever
// is held.
void sendMouse(QWidget &w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton,
    Qt::MouseButtons buttons = Qt::NoButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, buttons, modifiers);
    QApplication::sendEvent(&w, &event);
}

bool fieldHasColor(const QImage &image, const QRect &rect, const QColor &color)
{
    // bottom() and right() of a QRect are its last pixels, not one past them, hence `<=`. The
    // tolerance is per channel and strict: for white, red, green and blue must each be above 215.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (std::abs(image.pixelColor(x, y).red() - color.red()) < 40
                && std::abs(image.pixelColor(x, y).green() - color.green()) < 40
                && std::abs(image.pixelColor(x, y).blue() - color.blue()) < 40)
                return true; // text edges are smoothed: near the colour is enough
    return false;
}

TEST(Sensor, StartsAsTwoOrangeZeroFieldsWithTheirTooltips)
{
    Sensor sensor;
    EXPECT_EQ(sensor.size(), QSize(30, 30)); // 450 x 450 twips
    EXPECT_EQ(sensor.Value1(), QStringLiteral("0"));
    EXPECT_EQ(sensor.Value2(), QStringLiteral("0"));
    EXPECT_EQ(sensor.BackColor1(), 33023u);
    EXPECT_EQ(sensor.BackColor2(), 33023u);
    EXPECT_EQ(sensor.ForeColor1(), Sensor::kSystemWindowText);
    EXPECT_EQ(sensor.ForeColor2(), Sensor::kSystemWindowText);
    EXPECT_EQ(sensor.toolTipAt(Sensor::channel1Rect().center()), QStringLiteral("Sensor A"));
    EXPECT_EQ(sensor.toolTipAt(Sensor::channel2Rect().center()), QStringLiteral("Sensor B"));
    sensor.setToolTip(QStringLiteral("Entrance north"));
    EXPECT_EQ(
        sensor.toolTipAt(QPoint(0, 0)), QStringLiteral("Entrance north")); // the plate's margin
}

TEST(Sensor, SetTypeChoosesOneOrTwoChannels)
{
    struct Case
    {
        std::uint8_t nr;
        int height;
    };
    // Of the values tried, only 1 gives the single field; 0, 2 and the largest 8-bit value, 255,
    // get the two-field height. In pixels that is 240 / 15 = 16 and 510 / 15 = 34.
    for (const Case c : { Case { 1, 16 }, Case { 0, 34 }, Case { 2, 34 }, Case { 255, 34 } }) {
        Sensor sensor;
        sensor.SetType(c.nr);
        EXPECT_EQ(sensor.height(), c.height) << int(c.nr); // 240 or 510 twips
        EXPECT_EQ(sensor.width(), 30) << int(c.nr);
    }
}

TEST(Sensor, OneChannelMarkerKeepsTheHiddenValue)
{
    Sensor sensor;
    sensor.setValue2(QStringLiteral("12"));
    sensor.setBackColor2(255);
    sensor.setToolTip(QStringLiteral("Gate"));
    const std::uint8_t one = 1;
    sensor.SetType(one);
    EXPECT_EQ(sensor.Value2(), QStringLiteral("12"));
    EXPECT_EQ(sensor.BackColor2(), 255u);
    // Field 2 is gone from view: its place shows the marker's own tooltip.
    EXPECT_EQ(sensor.toolTipAt(Sensor::channel2Rect().center()), QStringLiteral("Gate"));
}

// A field shows its text as given: not trimmed, not read as a number, and a text wider
// than the field is cut off at its edges, not shortened to fit.
TEST(Sensor, ValuesArePaintedAsGiven)
{
    // Each call paints a fresh marker with the same size and colours, so two images can differ by
    // their text alone.
    const auto painted = [](const char *value) {
        Sensor sensor;
        sensor.resize(30, 32);
        sensor.setBackColor1(49152); // green
        sensor.setForeColor1(16777215); // white
        sensor.setValue1(QString::fromLatin1(value));
        return sensor.grab().toImage();
    };
    EXPECT_NE(painted(" 7"), painted("7"));
    EXPECT_NE(painted("007"), painted("7"));

    const QRect field = Sensor::channel1Rect();
    const auto textInColumn = [&field](const QImage &image, int x) {
        for (int y = field.top(); y <= field.bottom(); ++y) {
            if (image.pixelColor(x, y) == Qt::white)
                return true;
        }
        return false;
    };
    const QImage wide = painted("-1234567890");
    EXPECT_TRUE(textInColumn(wide, field.left()));
    EXPECT_TRUE(textInColumn(wide, field.right()));
    EXPECT_FALSE(textInColumn(wide, field.right() + 1)); // the plate beside the field
    // A single digit leaves both edge columns free of white, which shows that the hits above come
    // from the long text and not from the field itself.
    const QImage narrow = painted("7");
    EXPECT_FALSE(textInColumn(narrow, field.left()));
    EXPECT_FALSE(textInColumn(narrow, field.right()));
}

TEST(Sensor, PaintsPlateFieldsAndTextInTheirColours)
{
    Sensor sensor;
    sensor.resize(30, 32);
    sensor.setValue1(QStringLiteral("888"));
    sensor.setBackColor1(49152); // green
    sensor.setForeColor1(16777215); // white
    sensor.setBackColor2(255); // red
    sensor.setForeColor2(0); // black
    sensor.setValue2(QStringLiteral("888"));
    const QImage image = sensor.grab().toImage();

    EXPECT_EQ(image.pixelColor(0, 0), QColor(64, 64, 64)); // plate margin
    EXPECT_EQ(image.pixelColor(1, 2), rgb(49152)); // field 1 corner
    EXPECT_EQ(image.pixelColor(1, 16), rgb(255)); // field 2 corner
    // Neither background comes near its text colour: the green field has red 0 against 255 for
    // white, the red field 255 against 0 for black. A hit can only be text.
    EXPECT_TRUE(fieldHasColor(image, Sensor::channel1Rect(), QColor(255, 255, 255)));
    EXPECT_TRUE(fieldHasColor(image, Sensor::channel2Rect(), QColor(0, 0, 0)));
}

TEST(Sensor, PointerOverAFieldReportsThatFieldInTwips)
{
    Sensor sensor;
    sensor.resize(30, 34);
    Spy move1(&sensor, &Sensor::MouseMove1);
    Spy move2(&sensor, &Sensor::MouseMove2);

    // Position (4, 20) lies in field 2, whose corner is (1, 16): (4 - 1) * 15 = 45 and (20 - 16) *
    // 15 = 60 twips, counted from the field and not from the marker.
    sendMouse(
        sensor, QEvent::MouseMove, QPoint(4, 20), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(move2.count(), 1);
    EXPECT_EQ(move1.count(), 0);
    EXPECT_EQ(move2.at(0).at(0).toInt(), 1); // left button held
    EXPECT_EQ(move2.at(0).at(1).toInt(), 1); // shift
    EXPECT_FLOAT_EQ(move2.at(0).at(2).toFloat(), 45); // 3 pixels into the field
    EXPECT_FLOAT_EQ(move2.at(0).at(3).toFloat(), 60);

    sendMouse(sensor, QEvent::MouseMove, QPoint(2, 3));
    EXPECT_EQ(move1.count(), 1);
    sendMouse(sensor, QEvent::MouseMove, QPoint(0, 0)); // plate only
    EXPECT_EQ(move1.count() + move2.count(), 2);
}

TEST(Sensor, ClickOnEitherFieldRaisesMouseClick)
{
    Sensor sensor;
    sensor.resize(30, 34);
    Spy clicks(&sensor, &Sensor::MouseClick);
    for (const QPoint p : { Sensor::channel1Rect().center(), Sensor::channel2Rect().center() }) {
        sendMouse(sensor, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        sendMouse(sensor, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    EXPECT_EQ(clicks.count(), 2);
    sendMouse(sensor, QEvent::MouseButtonPress, QPoint(0, 0), Qt::LeftButton, Qt::LeftButton);
    sendMouse(sensor, QEvent::MouseButtonRelease, QPoint(0, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(Sensor, ArmedMarkerAsksToBeDraggedInsteadOfClicking)
{
    Sensor sensor;
    Spy drags(&sensor, &Sensor::DragRequested);
    Spy clicks(&sensor, &Sensor::MouseClick);

    sendMouse(sensor, QEvent::MouseButtonPress, QPoint(6, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(drags.count(), 0); // not armed
    sendMouse(sensor, QEvent::MouseButtonRelease, QPoint(6, 5), Qt::LeftButton, Qt::NoButton);

    sensor.setDragArmed(true);
    sendMouse(sensor, QEvent::MouseButtonPress, QPoint(6, 5), Qt::LeftButton, Qt::LeftButton);
    sendMouse(sensor, QEvent::MouseButtonRelease, QPoint(6, 5), Qt::LeftButton, Qt::NoButton);
    // The count covers both rounds, so the unarmed one added nothing. The position is in marker
    // pixels, unlike the twips of the mouse-move signals.
    ASSERT_EQ(drags.count(), 1);
    EXPECT_EQ(drags.at(0).at(0).toPoint(), QPoint(6, 5));
    EXPECT_EQ(clicks.count(), 1); // only the unarmed click
}

TEST(Sensor, ReportsWhatIsDraggedOverIt)
{
    Sensor sensor;
    Spy over(&sensor, &Sensor::DragOver);
    QMimeData data;
    // The event keeps only a pointer to the mime data, so `data` has to outlive it. It is empty,
    // so the report does not depend on its content.
    QDragEnterEvent enter(QPoint(7, 3), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&sensor, &enter);
    ASSERT_EQ(over.count(), 1);
    // 7 * 15 = 105 and 3 * 15 = 45, counted from the marker's corner; from field 1's left edge at
    // x = 1 the first would be 90.
    EXPECT_FLOAT_EQ(over.at(0).at(0).toFloat(), 105);
    EXPECT_FLOAT_EQ(over.at(0).at(1).toFloat(), 45);
}

} // namespace
