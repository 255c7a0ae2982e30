#pragma once

#include <QString>
#include <exception>

// An unexpected failure inside a routine, carrying the description that the
// routine shows to the operator (or swallows, where the routine says so).
class Failure : public std::exception
{
public:
    explicit Failure(QString description) : m_description(std::move(description)),
        m_utf8(m_description.toUtf8()) {}

    const QString &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    static Failure overflow() { return Failure(QStringLiteral("Overflow")); }
    static Failure typeMismatch() { return Failure(QStringLiteral("Type mismatch")); }
    static Failure subscriptOutOfRange() { return Failure(QStringLiteral("Subscript out of range")); }

private:
    QString m_description;
    QByteArray m_utf8;
};
