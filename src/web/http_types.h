#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace web {

// One request as the routes see it.
struct Request
{
    QByteArray method; // as sent: "GET", "HEAD", ...
    QString path; // decoded
    QByteArray query; // as sent, still percent-encoded, without the "?"
    QByteArray authorization; // the Authorization header, empty when absent
    QByteArray cookie; // the Cookie header, empty when absent
    QDateTime now;
};

struct Reply
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers; // Content-Length is added when sent
    QByteArray body; // empty for HEAD
    qint64 contentLength = 0; // of the body a GET gets
};

// Longest query the routes read; a longer one is refused whole.
inline constexpr qsizetype kMaxQueryBytes = 2048;

// The value of the first `key` in a query string ("a=1&zone=North%20Hall"), decoded
// from percent encoding and "+" as UTF-8; empty when the key is not there or the
// query is longer than kMaxQueryBytes.
std::optional<QString> queryValue(QByteArrayView query, QByteArrayView key);

// The query without any `key=...` pair, the others as they were sent.
QByteArray queryWithout(QByteArrayView query, QByteArrayView key);

} // namespace web
