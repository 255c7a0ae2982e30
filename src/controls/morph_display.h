#pragma once

#include "controls/morph_display_drawing.h"

#include <QImage>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class PropertyBag;

// A numeric display drawn as seven-segment digits: a main field of NumDigits cells
// and, to its right, an optional exponent field of NumDigitsExp cells. It shows the
// text in Value right-aligned, character by character; it does not format numbers.
//
// The control paints into its own persistent image (surface()) and paintEvent only
// presents that image. The background is kept in an off-screen buffer from which
// single cells and marks are erased, so a change of one digit repaints one cell.
//
// Sizes: the properties are in pixels; the window's own extent is usually given in
// twips (15 twips per pixel), see setSizeTwips().
//
// Choices of our own where the property values leave the behaviour open:
// - NumDigits is clamped to 1..50 and NumDigitsExp to 0..5 for drawing (the cell
//   tables hold 50 and 5 cells); the properties keep and store the value given.
// - A ThousandsGrouping of 0 or less sets no thousands flag.
// - A decimal mark or colon whose cell lies outside the main field is not painted.
// - Sizes that make a shape empty paint nothing for that shape; a corner size of 0
//   or less rounds nothing.
// - DecimalSeparator/ThousandsSeparator values other than 0 and 1 keep the mark
//   shape built last (none before the first build); such a mark is placed like
//   the square one.
// - A SegmentStyle other than 0, 1 and 2 has an empty cell and paints no segment.
// - Marks shown are painted again after the cells of a render are repainted, and a
//   cell under an erased mark is repainted, so that no mark is cut by a cell and no
//   erased mark leaves a gap in a segment.
// - Erasing a cell or mark restores the border under it, so marks that reach into
//   the border leave no trace there either.
// - Qt has no design-time instance: a control that was never built is built on its
//   first show, so that a control created in code shows its digits without
//   waiting for a property change.
//
// Typical use (a zone display of the main window):
//   auto *display = new MorphDisplay(panel);
//   display->setSizeTwips(2050, 555);         // 137 x 37 pixels
//   display->setNumDigits(6);                 // ... the other properties
//   display->setBackColor1(morph::ButtonFaceColor);
//   display->setValue(QStringLiteral("0"));
//   display->move(x / MorphDisplay::TwipsPerPixel, y / MorphDisplay::TwipsPerPixel);
//   display->show();
class MorphDisplay : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(float BackAngle READ backAngle WRITE setBackAngle NOTIFY propertyChanged)
    Q_PROPERTY(quint32 BackColor1 READ backColor1 WRITE setBackColor1 NOTIFY propertyChanged)
    Q_PROPERTY(quint32 BackColor2 READ backColor2 WRITE setBackColor2 NOTIFY propertyChanged)
    Q_PROPERTY(bool BackMiddleOut READ backMiddleOut WRITE setBackMiddleOut NOTIFY propertyChanged)
    Q_PROPERTY(quint32 BorderColor READ borderColor WRITE setBorderColor NOTIFY propertyChanged)
    Q_PROPERTY(qint16 BorderWidth READ borderWidth WRITE setBorderWidth NOTIFY propertyChanged)
    Q_PROPERTY(quint32 BurnInColor READ burnInColor WRITE setBurnInColor NOTIFY propertyChanged)
    Q_PROPERTY(
        quint32 BurnInColorNeg READ burnInColorNeg WRITE setBurnInColorNeg NOTIFY propertyChanged)
    Q_PROPERTY(
        int CurveBottomLeft READ curveBottomLeft WRITE setCurveBottomLeft NOTIFY propertyChanged)
    Q_PROPERTY(
        int CurveBottomRight READ curveBottomRight WRITE setCurveBottomRight NOTIFY propertyChanged)
    Q_PROPERTY(int CurveTopLeft READ curveTopLeft WRITE setCurveTopLeft NOTIFY propertyChanged)
    Q_PROPERTY(int CurveTopRight READ curveTopRight WRITE setCurveTopRight NOTIFY propertyChanged)
    Q_PROPERTY(
        int DecimalSeparator READ decimalSeparator WRITE setDecimalSeparator NOTIFY propertyChanged)
    Q_PROPERTY(int InterDigitGap READ interDigitGap WRITE setInterDigitGap NOTIFY propertyChanged)
    Q_PROPERTY(
        int InterDigitGapExp READ interDigitGapExp WRITE setInterDigitGapExp NOTIFY propertyChanged)
    Q_PROPERTY(
        int InterSegmentGap READ interSegmentGap WRITE setInterSegmentGap NOTIFY propertyChanged)
    Q_PROPERTY(int InterSegmentGapExp READ interSegmentGapExp WRITE setInterSegmentGapExp NOTIFY
            propertyChanged)
    Q_PROPERTY(int NumDigits READ numDigits WRITE setNumDigits NOTIFY propertyChanged)
    Q_PROPERTY(int NumDigitsExp READ numDigitsExp WRITE setNumDigitsExp NOTIFY propertyChanged)
    Q_PROPERTY(QImage Picture READ picture WRITE setPicture NOTIFY propertyChanged)
    Q_PROPERTY(int PictureMode READ pictureMode WRITE setPictureMode NOTIFY propertyChanged)
    Q_PROPERTY(float Seg3DAngle READ seg3DAngle WRITE setSeg3DAngle NOTIFY propertyChanged)
    Q_PROPERTY(quint32 Seg3DColor1 READ seg3DColor1 WRITE setSeg3DColor1 NOTIFY propertyChanged)
    Q_PROPERTY(quint32 Seg3DColor2 READ seg3DColor2 WRITE setSeg3DColor2 NOTIFY propertyChanged)
    Q_PROPERTY(
        bool Seg3DMiddleOut READ seg3DMiddleOut WRITE setSeg3DMiddleOut NOTIFY propertyChanged)
    Q_PROPERTY(
        int SegmentFillStyle READ segmentFillStyle WRITE setSegmentFillStyle NOTIFY propertyChanged)
    Q_PROPERTY(int SegmentHeight READ segmentHeight WRITE setSegmentHeight NOTIFY propertyChanged)
    Q_PROPERTY(
        int SegmentHeightExp READ segmentHeightExp WRITE setSegmentHeightExp NOTIFY propertyChanged)
    Q_PROPERTY(quint32 SegmentLitColor READ segmentLitColor WRITE setSegmentLitColor NOTIFY
            propertyChanged)
    Q_PROPERTY(quint32 SegmentLitColorNeg READ segmentLitColorNeg WRITE setSegmentLitColorNeg NOTIFY
            propertyChanged)
    Q_PROPERTY(int SegmentStyle READ segmentStyle WRITE setSegmentStyle NOTIFY propertyChanged)
    Q_PROPERTY(
        int SegmentStyleExp READ segmentStyleExp WRITE setSegmentStyleExp NOTIFY propertyChanged)
    Q_PROPERTY(int SegmentWidth READ segmentWidth WRITE setSegmentWidth NOTIFY propertyChanged)
    Q_PROPERTY(
        int SegmentWidthExp READ segmentWidthExp WRITE setSegmentWidthExp NOTIFY propertyChanged)
    Q_PROPERTY(bool ShowBurnIn READ showBurnIn WRITE setShowBurnIn NOTIFY propertyChanged)
    Q_PROPERTY(bool ShowExponent READ showExponent WRITE setShowExponent NOTIFY propertyChanged)
    Q_PROPERTY(bool ShowThousandsSeparator READ showThousandsSeparator WRITE
            setShowThousandsSeparator NOTIFY propertyChanged)
    Q_PROPERTY(int Theme READ theme WRITE setTheme NOTIFY propertyChanged)
    Q_PROPERTY(int ThousandsGrouping READ thousandsGrouping WRITE setThousandsGrouping NOTIFY
            propertyChanged)
    Q_PROPERTY(int ThousandsSeparator READ thousandsSeparator WRITE setThousandsSeparator NOTIFY
            propertyChanged)
    Q_PROPERTY(QString Value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int XOffset READ xOffset WRITE setXOffset NOTIFY propertyChanged)
    Q_PROPERTY(int XOffsetExp READ xOffsetExp WRITE setXOffsetExp NOTIFY propertyChanged)
    Q_PROPERTY(int YOffset READ yOffset WRITE setYOffset NOTIFY propertyChanged)
    Q_PROPERTY(int YOffsetExp READ yOffsetExp WRITE setYOffsetExp NOTIFY propertyChanged)

public:
    static constexpr int TwipsPerPixel = 15;
    static constexpr int MaxDigits = 50;
    static constexpr int MaxDigitsExp = 5;

    enum class Field
    {
        Main,
        Exponent
    };

    explicit MorphDisplay(QWidget *parent = nullptr);
    ~MorphDisplay() override;

    float backAngle() const { return m_backAngle; }
    void setBackAngle(float value);
    quint32 backColor1() const { return m_backColor1; }
    void setBackColor1(quint32 value);
    quint32 backColor2() const { return m_backColor2; }
    void setBackColor2(quint32 value);
    bool backMiddleOut() const { return m_backMiddleOut; }
    void setBackMiddleOut(bool value);
    quint32 borderColor() const { return m_borderColor; }
    void setBorderColor(quint32 value);
    qint16 borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qint16 value);
    quint32 burnInColor() const { return m_burnInColor; }
    void setBurnInColor(quint32 value);
    quint32 burnInColorNeg() const { return m_burnInColorNeg; }
    void setBurnInColorNeg(quint32 value);
    int curveBottomLeft() const { return m_curveBottomLeft; }
    void setCurveBottomLeft(int value);
    int curveBottomRight() const { return m_curveBottomRight; }
    void setCurveBottomRight(int value);
    int curveTopLeft() const { return m_curveTopLeft; }
    void setCurveTopLeft(int value);
    int curveTopRight() const { return m_curveTopRight; }
    void setCurveTopRight(int value);
    int decimalSeparator() const { return m_decimalSeparator; }
    void setDecimalSeparator(int value);
    int interDigitGap() const { return m_interDigitGap; }
    void setInterDigitGap(int value);
    int interDigitGapExp() const { return m_interDigitGapExp; }
    void setInterDigitGapExp(int value);
    int interSegmentGap() const { return m_interSegmentGap; }
    void setInterSegmentGap(int value);
    int interSegmentGapExp() const { return m_interSegmentGapExp; }
    void setInterSegmentGapExp(int value);
    int numDigits() const { return m_numDigits; }
    void setNumDigits(int value);
    int numDigitsExp() const { return m_numDigitsExp; }
    void setNumDigitsExp(int value);
    QImage picture() const { return m_picture; }
    void setPicture(const QImage &value);
    int pictureMode() const { return m_pictureMode; }
    void setPictureMode(int value);
    float seg3DAngle() const { return m_seg3DAngle; }
    void setSeg3DAngle(float value);
    quint32 seg3DColor1() const { return m_seg3DColor1; }
    void setSeg3DColor1(quint32 value);
    quint32 seg3DColor2() const { return m_seg3DColor2; }
    void setSeg3DColor2(quint32 value);
    bool seg3DMiddleOut() const { return m_seg3DMiddleOut; }
    void setSeg3DMiddleOut(bool value);
    int segmentFillStyle() const { return m_segmentFillStyle; }
    void setSegmentFillStyle(int value);
    int segmentHeight() const { return m_segmentHeight; }
    void setSegmentHeight(int value);
    int segmentHeightExp() const { return m_segmentHeightExp; }
    void setSegmentHeightExp(int value);
    quint32 segmentLitColor() const { return m_segmentLitColor; }
    void setSegmentLitColor(quint32 value);
    quint32 segmentLitColorNeg() const { return m_segmentLitColorNeg; }
    void setSegmentLitColorNeg(quint32 value);
    int segmentStyle() const { return m_segmentStyle; }
    void setSegmentStyle(int value);
    int segmentStyleExp() const { return m_segmentStyleExp; }
    void setSegmentStyleExp(int value);
    int segmentWidth() const { return m_segmentWidth; }
    void setSegmentWidth(int value);
    int segmentWidthExp() const { return m_segmentWidthExp; }
    void setSegmentWidthExp(int value);
    bool showBurnIn() const { return m_showBurnIn; }
    void setShowBurnIn(bool value);
    bool showExponent() const { return m_showExponent; }
    void setShowExponent(bool value);
    bool showThousandsSeparator() const { return m_showThousandsSeparator; }
    void setShowThousandsSeparator(bool value);
    int theme() const { return m_theme; }
    void setTheme(int value);
    int thousandsGrouping() const { return m_thousandsGrouping; }
    void setThousandsGrouping(int value);
    int thousandsSeparator() const { return m_thousandsSeparator; }
    void setThousandsSeparator(int value);
    QString value() const { return m_value; }
    void setValue(const QString &value);
    int xOffset() const { return m_xOffset; }
    void setXOffset(int value);
    int xOffsetExp() const { return m_xOffsetExp; }
    void setXOffsetExp(int value);
    int yOffset() const { return m_yOffset; }
    void setYOffset(int value);
    int yOffsetExp() const { return m_yOffsetExp; }
    void setYOffsetExp(int value);

    // Sets the window's extent in twips (rounded to whole pixels, halves to even).
    void setSizeTwips(int widthTwips, int heightTwips);

    QSize sizeHint() const override;

    // The persistent drawing surface: what the control shows. Drawing into it from
    // outside shows until the cells under it are repainted.
    const QImage &surface() const { return m_surface; }
    QImage &surface() { return m_surface; }
    // The buffer cells are erased from. Without a picture it is the background gradient,
    // one image for the displays configured alike until one of them paints into its own.
    const QImage &background() const { return m_background; }

    // The cell rectangle of a field, in surface pixels (empty outside the field).
    QRect cellRect(Field field, int cell) const;
    // The number of cells actually drawn (the properties clamped to the tables).
    int mainCellCount() const;
    int exponentCellCount() const;

    // The host's design-mode flag: while set, showing the control rebuilds it.
    bool designMode() const { return m_designMode; }
    void setDesignMode(bool on) { m_designMode = on; }

    // Runs `change`, whose property setters only store their values, then carries out
    // once the strongest effect they asked for (a build and a redraw when any of them
    // rebuilds) from the final values, which leaves the pixels of the setters one by one.
    void changeTogether(const std::function<void()> &change);

    // Rebuilds buffers, segment images, shapes, brushes and cell positions.
    void Rebuild();
    // Repaints background, border and every cell.
    void Redraw();

    // Property persistence against the host's stored form.
    void InitProperties();
    void ReadProperties(const PropertyBag &bag);
    void WriteProperties(PropertyBag &bag) const;

    // The property names in their stored order, and the one-line description of
    // each (empty for the 3D segment settings).
    static QStringList propertyNames();
    static QString propertyDescription(const QString &name);

Q_SIGNALS:
    // A property changed: the host marks its stored form as changed.
    void propertyChanged();
    void valueChanged(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class Change
    {
        RF,
        GD,
        D,
        RD,
        F,
        S
    };

    struct Shape
    {
        QRegion area;
        QRegion frame;
    };
    // Shape types 0..9: vertical and horizontal hexagon, top, right, bottom and left
    // trapezoid, vertical and horizontal rectangle, decimal mark, thousands mark.
    using ShapeSet = std::array<Shape, 10>;
    struct FieldMetrics
    {
        int cellWidth = 0;
        int cellHeight = 0;
        int top = 0;
        std::vector<int> left;
    };
    struct FieldParams
    {
        int h, w, g, d, style;
    };

    void afterChange(Change change);
    // What a change of the given strength redoes: builds, background, redraw, the value.
    void carryOut(Change change);
    void applyTheme(int theme);
    void ensureSurface();
    void computeBackgroundGradient();
    void backgroundChanged();
    bool pictureUsable() const;

    void paintPictureStep(QPainter &painter);
    void PaintBackground();
    void PaintBorder();

    void BuildShapes();
    void BuildBrushes();
    void BuildSegmentImages();
    void ComputeCellMetrics();

    FieldParams params(Field field) const;
    void RenderValue(QString &text, bool full);
    void renderMain(QPainter &painter, QString m, bool full);
    void renderExponent(QPainter &painter, const QString &exponentPart, bool full);
    void computeSeparatorFlags(const QString &m);
    void PaintDigit(QPainter &painter, Field field, int cell, QChar character);
    void PaintSegment(QPainter &painter, const ShapeSet &set, int type, int x, int y, bool lit);
    void fillShape(QPainter &painter, const QRegion &shape, int x, int y, const QColor &colour);
    void eraseRect(QPainter &painter, const QRect &rect);
    void eraseShape(QPainter &painter, const QRegion &shape, const QPoint &at);

    QPoint markPosition(int cell, int kind) const;
    void paintDecimalMark(QPainter &painter, int cell);
    void eraseMarkAt(QPainter &painter, const QPoint &at, int kind, int shapeType);
    void paintThousandsMark(QPainter &painter, int cell);
    void paintColon(QPainter &painter, int cell);
    void eraseColon(QPainter &painter);
    QRect markBounds(const QPoint &at, int kind, int shapeType) const;
    void markDamage(const QRect &erased);
    void present();

    float m_backAngle = 90.0f;
    quint32 m_backColor1 = morph::rgbRef(0, 0, 0);
    quint32 m_backColor2 = morph::rgbRef(0, 0, 0);
    bool m_backMiddleOut = true;
    quint32 m_borderColor = morph::rgbRef(0, 0, 255);
    qint16 m_borderWidth = qint16(1);
    quint32 m_burnInColor = morph::rgbRef(0, 80, 80);
    quint32 m_burnInColorNeg = morph::rgbRef(0, 80, 80);
    int m_curveBottomLeft = 0;
    int m_curveBottomRight = 0;
    int m_curveTopLeft = 0;
    int m_curveTopRight = 0;
    int m_decimalSeparator = 1;
    int m_interDigitGap = 6;
    int m_interDigitGapExp = 2;
    int m_interSegmentGap = 0;
    int m_interSegmentGapExp = 0;
    int m_numDigits = 20;
    int m_numDigitsExp = 4;
    QImage m_picture = QImage();
    int m_pictureMode = 0;
    float m_seg3DAngle = 90.0f;
    quint32 m_seg3DColor1 = morph::rgbRef(0, 0, 0);
    quint32 m_seg3DColor2 = morph::rgbRef(192, 192, 192);
    bool m_seg3DMiddleOut = true;
    int m_segmentFillStyle = 1;
    int m_segmentHeight = 8;
    int m_segmentHeightExp = 6;
    quint32 m_segmentLitColor = morph::rgbRef(0, 255, 255);
    quint32 m_segmentLitColorNeg = morph::rgbRef(0, 255, 255);
    int m_segmentStyle = 2;
    int m_segmentStyleExp = 2;
    int m_segmentWidth = 3;
    int m_segmentWidthExp = 3;
    bool m_showBurnIn = true;
    bool m_showExponent = true;
    bool m_showThousandsSeparator = false;
    int m_theme = 5;
    int m_thousandsGrouping = 3;
    int m_thousandsSeparator = 0;
    QString m_value = QStringLiteral("1234567890");
    int m_xOffset = 5;
    int m_xOffsetExp = 355;
    int m_yOffset = 5;
    int m_yOffsetExp = 5;

    bool m_designMode = false;
    bool m_built = false;
    bool m_loading = false;
    // Within changeTogether: the strongest effect its setters asked for (a rebuild before a
    // background, before a redraw, before the value's cells).
    std::optional<Change> m_together;
    bool m_pictureChanged = false;

    QImage m_surface;
    QImage m_background;
    QImage m_gradientImage;
    QImage m_mainHorizontal;
    QImage m_mainVertical;
    QImage m_expHorizontal;
    QImage m_expVertical;
    QImage m_dot;

    ShapeSet m_mainShapes;
    ShapeSet m_expShapes;
    QColor m_litPositive, m_burnInPositive, m_litNegative, m_burnInNegative;
    QColor m_lit, m_burnIn;
    FieldMetrics m_mainMetrics;
    FieldMetrics m_expMetrics;
    bool m_drawingExponent = false;

    QString m_previousMain;
    QString m_previousExp;
    bool m_negative = false;
    std::vector<bool> m_separatorFlags;
    bool m_decimalShown = false;
    QPoint m_decimalAt;
    bool m_colonShown = false;
    QPoint m_colonUpper;
    QPoint m_colonLower;
    std::vector<bool> m_damagedCells;
    QRegion m_ring;
    QRect m_interior;
    QColor m_borderPaint;
};
