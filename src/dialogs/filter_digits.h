#pragma once

#include <QObject>
#include <QValidator>
#include <cstdint>

class QLineEdit;

// The key filter of the correction fields and the port field: a typed character
// passes when it is a digit or a control code (0..26: backspace, enter, the
// control-letter combinations such as paste); any other code becomes 0, both as
// the result and in the argument.
std::int16_t FilterDigits(std::int16_t &keyCode);

// Drops the key presses that FilterDigits turns into 0.
class DigitKeyFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Text that arrives without a key press (pasted, dropped, set by a program):
// only its digits are kept, in place. Control codes pass FilterDigits because
// they are editing keys; as text they mean nothing in a number field.
class DigitFilterValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// Installs both halves of the digit filter on a text field.
void applyDigitFilter(QLineEdit *field);
