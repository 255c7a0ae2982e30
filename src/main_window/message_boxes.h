#pragma once

#include "platform/messages.h"

class QWidget;

// The operator's message boxes: the program's title as caption, an OK button
// (Yes and No for a question) and the icon that fits.
class MessageBoxes : public Messages
{
public:
    explicit MessageBoxes(QWidget *parent = nullptr)
        : m_parent(parent)
    { }

    void info(const QString &text) override;
    void error(const QString &text) override;
    bool ask(const QString &text) override;

private:
    QWidget *m_parent;
};

// Passes every message on to another Messages and knows whether one is still
// open. A message box runs its own event loop, so timer ticks keep coming while
// it waits for the operator; the window asks isOpen() to let them pass quietly
// instead of stacking a second box on the first.
class GuardedMessages : public Messages
{
public:
    explicit GuardedMessages(Messages &inner)
        : m_inner(inner)
    { }

    void info(const QString &text) override;
    void error(const QString &text) override;
    bool ask(const QString &text) override;

    bool isOpen() const { return m_open > 0; }

private:
    Messages &m_inner;
    int m_open = 0;
};
