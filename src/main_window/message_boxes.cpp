#include "main_window/message_boxes.h"

#include <QMessageBox>

namespace {

const QString kTitle = QStringLiteral("Siteplan");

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

} // namespace

void MessageBoxes::info(const QString &text)
{
    QMessageBox::information(m_parent, kTitle, text, QMessageBox::Ok);
}

void MessageBoxes::error(const QString &text)
{
    QMessageBox::critical(m_parent, kTitle, text, QMessageBox::Ok);
}

bool MessageBoxes::ask(const QString &text)
{
    return QMessageBox::question(m_parent, kTitle, text, QMessageBox::Yes | QMessageBox::No)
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
    const OpenCount open(m_open);
    return m_inner.ask(text);
}
