// Arbitrary Value texts on a seven-segment display with arbitrary property values,
// drawn offscreen.
//
// Input layout: the stored properties in the display's own order, each read from the
// input while it lasts (a bool one byte, an int or qint16 one signed byte, a colour
// four bytes, an angle one signed byte times three degrees); then one byte for a
// theme applied afterwards, one each for the width (x 2) and height in pixels; the
// rest is UTF-16 text, one Value after another, split at line feeds.
#include "controls/morph_display.h"
#include "fuzz_support.h"
#include "platform/property_bag.h"

#include <QApplication>
#include <memory>

namespace {

class Input
{
public:
    Input(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size)
    { }
    bool has(std::size_t n) const { return m_size - m_at >= n; }
    std::uint8_t byte() { return m_data[m_at++]; }
    quint32 word()
    {
        quint32 w = 0;
        for (int i = 0; i < 4; ++i)
            w = (w << 8) | byte();
        return w;
    }
    QStringList texts()
    {
        QString all;
        while (has(2)) {
            const std::uint8_t low = byte();
            all += QChar(char16_t(low | (byte() << 8)));
        }
        return all.split(u'\n');
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

QString normalised(const QString &text)
{
    QString t = text.toUpper();
    if (t.startsWith(u'.'))
        t.prepend(u'0');
    return t;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the process ends with libFuzzer's exit(), and a GUI torn down
    // by static destructors there is no part of what is tested.
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input input(data, size);
    PropertyBag bag;
    // The stored properties and their types, taken once from a display.
    static const auto properties = [] {
        std::vector<std::pair<QString, int>> list;
        MorphDisplay probe;
        for (const QString &name : MorphDisplay::propertyNames())
            list.emplace_back(name, probe.property(name.toLatin1().constData()).typeId());
        return list;
    }();
    for (const auto &[name, type] : properties) {
        QVariant value;
        switch (type) {
        case QMetaType::Bool:
            if (input.has(1))
                value = bool(input.byte() & 1);
            break;
        case QMetaType::Int:
            if (input.has(1))
                value = int(std::int8_t(input.byte()));
            break;
        case QMetaType::Short:
            if (input.has(1))
                value = QVariant::fromValue(qint16(std::int8_t(input.byte())));
            break;
        case QMetaType::UInt:
            if (input.has(4))
                value = QVariant::fromValue(input.word());
            break;
        case QMetaType::Float:
            if (input.has(1))
                value = QVariant::fromValue(float(std::int8_t(input.byte()) * 3));
            break;
        default:
            break; // the picture
        }
        if (value.isValid())
            bag.write(name, value, QVariant());
    }
    const int theme = input.has(1) ? std::int8_t(input.byte()) : 0;
    const int width = input.has(1) ? input.byte() * 2 : 274;
    const int height = input.has(1) ? input.byte() : 37;

    MorphDisplay display;
    display.setSizeTwips(width * MorphDisplay::TwipsPerPixel, height * MorphDisplay::TwipsPerPixel);
    display.ReadProperties(bag);
    if (theme != 0)
        display.setTheme(theme);
    display.Redraw();
    for (const QString &text : input.texts()) {
        display.setValue(text);
        FUZZ_EXPECT(display.value() == normalised(text));
        FUZZ_EXPECT(display.surface().isNull() || display.surface().size() == display.size());
    }
    display.Redraw();
    return 0;
}
