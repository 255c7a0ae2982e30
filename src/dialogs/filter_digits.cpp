/*
 * Keeps a text field to digits in two ways: an event filter swallows unwanted key presses, and a
 * validator strips whatever arrives otherwise.
 */
#include "dialogs/filter_digits.h"

#include <QKeyEvent>
#include <QLineEdit>

std::int16_t FilterDigits(std::int16_t &keyCode)
{
    // Letter "a" (97) becomes 0, while "7" (55) and backspace (8) stay as they are.
    if (keyCode > 26 && (keyCode < '0' || keyCode > '9'))
        keyCode = 0;
    return keyCode;
}

bool DigitKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (!text.isEmpty()) {
            const char16_t unit = text.at(0).unicode();
            // Codes beyond the 16-bit signed range are never digits.
            std::int16_t code = unit > 0x7FFF ? std::int16_t(0x7FFF) : std::int16_t(unit);
            if (FilterDigits(code) == 0)
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QValidator::State DigitFilterValidator::validate(QString &input, int &pos) const
{
    QString kept;
    int keptBeforeCursor = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        // isDigit also accepts digits of other scripts; the comparison with '9' leaves only 0 to
        // 9.
        if (!input.at(i).isDigit() || input.at(i).unicode() > '9')
            continue;
        kept.append(input.at(i));
        // The cursor moves back by the characters dropped before it: "1a2" with the cursor at 2
        // becomes "12" with the cursor at 1.
        if (i < pos)
            ++keptBeforeCursor;
    }
    input = kept;
    pos = keptBeforeCursor;
    return Acceptable;
}

void applyDigitFilter(QLineEdit *field)
{
    field->installEventFilter(new DigitKeyFilter(field));
    field->setValidator(new DigitFilterValidator(field));
}
