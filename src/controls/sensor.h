#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>

// The marker of one counting unit on the site plan: two coloured count fields
// (channel A above channel B) on a dark plate. Painted directly, so the fields
// never take the keyboard focus or swallow the mouse the way text fields would.
//
// Geometry is fixed in twips (15 twips to a logical pixel): the plate 435 x 455,
// field 1 at (15, 30) and field 2 at (15, 240), each 405 x 180. The marker is
// 450 wide; SetType makes it 240 high (one channel) or 510 high (both).
//
// Colours are 32-bit colour references, red in the low byte; a value with the
// top bit set names a system colour (0x80000008 is the window text colour).
class Sensor : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Value1 READ Value1 WRITE setValue1)
    Q_PROPERTY(QString Value2 READ Value2 WRITE setValue2)
    Q_PROPERTY(quint32 BackColor1 READ BackColor1 WRITE setBackColor1)
    Q_PROPERTY(quint32 BackColor2 READ BackColor2 WRITE setBackColor2)
    Q_PROPERTY(quint32 ForeColor1 READ ForeColor1 WRITE setForeColor1)
    Q_PROPERTY(quint32 ForeColor2 READ ForeColor2 WRITE setForeColor2)

public:
    static constexpr quint32 kOrange = 33023; // RGB(255,128,0)
    static constexpr quint32 kPlateColor = 0x404040; // RGB(64,64,64)
    static constexpr quint32 kSystemWindowText = 0x80000008; // the system's window text colour

    explicit Sensor(QWidget *parent = nullptr);

    QString Value1() const { return m_value1; }
    void setValue1(QString value);
    QString Value2() const { return m_value2; }
    void setValue2(QString value);

    quint32 BackColor1() const { return m_backColor1; }
    void setBackColor1(quint32 color);
    quint32 BackColor2() const { return m_backColor2; }
    void setBackColor2(quint32 color);
    quint32 ForeColor1() const { return m_foreColor1; }
    void setForeColor1(quint32 color);
    quint32 ForeColor2() const { return m_foreColor2; }
    void setForeColor2(quint32 color);

    // 1: a one-channel marker (240 twips high); any other value: both channels
    // (510 twips high). The width and the hidden field's values stay.
    void SetType(const std::uint8_t &Nr);

    // While armed, pressing the left button on the marker asks the holder to
    // drag it (DragRequested); the pointer shows that it can be moved.
    void setDragArmed(bool armed);
    bool dragArmed() const { return m_dragArmed; }

    // Where the fields stand, in pixels of the marker.
    static QRect channel1Rect();
    static QRect channel2Rect();
    // The tooltip the marker shows at `pos`: the field's own over a visible
    // field, else the marker's tooltip.
    QString toolTipAt(const QPoint &pos) const;

    QSize sizeHint() const override;

    // A colour reference as a colour to paint with.
    static QColor toColor(quint32 colorRef, const QPalette &palette);

Q_SIGNALS:
    // Pointer over field 1 / field 2. Button and Shift as the mouse reports them,
    // X and Y the pointer's place inside the field, in twips.
    void MouseMove1(int Button, int Shift, float X, float Y);
    void MouseMove2(int Button, int Shift, float X, float Y);
    // Either field was clicked.
    void MouseClick();
    // The left button went down on an armed marker at `grab` (pixels inside the marker).
    void DragRequested(QPoint grab);
    // Something is dragged over the marker at X, Y (twips inside the marker).
    void DragOver(float X, float Y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool channel2Visible() const;
    int fieldAt(const QPoint &pos) const; // 1, 2 or 0

    QString m_value1 = QStringLiteral("0");
    QString m_value2 = QStringLiteral("0");
    quint32 m_backColor1 = kOrange;
    quint32 m_backColor2 = kOrange;
    quint32 m_foreColor1 = kSystemWindowText;
    quint32 m_foreColor2 = kSystemWindowText;
    bool m_dragArmed = false;
    int m_pressedField = 0;
};
