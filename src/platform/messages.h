#pragma once

#include <QString>

// How code below the GUI talks to the operator. The GUI shows message boxes with
// the program's title; tests record the texts and answer the questions.
class Messages
{
public:
    virtual ~Messages() = default;
    virtual void info(const QString &text) = 0;   // information icon, OK
    virtual void error(const QString &text) = 0;  // error icon, OK
    virtual bool ask(const QString &text) = 0;    // question icon, Yes/No; true for Yes
};
