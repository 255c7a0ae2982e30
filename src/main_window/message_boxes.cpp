/*
 * Shows modal message boxes through one helper, and wraps another Messages so that a counter stays
 * above zero while a call into it lasts.
 */
#include "main_window/message_boxes.h"

#include <QMessageBox>

namespace {

const QString kTitle = QStringLiteral("Siteplan");

// Counts up on construction and down on destruction, so an exception from the message call also
// restores the count; a copy would count down twice.
struct OpenCount
{
    explicit OpenCount(int &count)
        : m_count(count)
    {
        ++m_count;
    }
    ~OpenCount() { --m_count; }
    OpenCount(const OpenCount &) = delete;
    OpenCount &operator=(const OpenCount &) = delete;
    int &m_count;
};

// Messages often carry names from the configuration files: shown as plain text,
// markup in a name is neither interpreted nor lost.
int showBox(QWidget *parent, QMessageBox::Icon icon, const QString &text,
    QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, kTitle, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

void MessageBoxes::info(const QString &text)
{
    showBox(m_parent, QMessageBox::Information, text, QMessageBox::Ok);
}

void MessageBoxes::error(const QString &text)
{
    showBox(m_parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

bool MessageBoxes::ask(const QString &text)
{
    // Any result but Yes gives false, so dismissing the box with Escape means no.
    return showBox(m_parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void GuardedMessages::info(const QString &text)
{
    const OpenCount open(m_open);
    m_inner.info(text);
}

void GuardedMessages::error(const QString &text)
{
    const OpenCount open(m_open);
    m_inner.error(text);
}

bool GuardedMessages::ask(const QString &text)
{
    // A message raised while this one waits takes m_open from 1 to 2 and back, so isOpen() holds
    // until the outer call returns.
    const OpenCount open(m_open);
    return m_inner.ask(text);
}
