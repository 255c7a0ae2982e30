/*
 * Reads and edits query strings without building a map. Both public functions walk the pairs
 * through forEachPair() and compare names after decoding, so an escaped spelling of a key still
 * matches. queryValue() stops at the first match, while queryWithout() visits every pair and
 * copies the raw text of those it keeps.
 */
#include "web/http_types.h"

#include <QUrl>

namespace web {

namespace {

// Calls `pair(name, value)` for each "name=value" of `query`, both still encoded,
// until it returns false.
template <typename Pair> void forEachPair(QByteArrayView query, Pair pair)
{
    while (!query.isEmpty()) {
        const qsizetype amp = query.indexOf('&');
        const QByteArrayView item = amp < 0 ? query : query.first(amp);
        query = amp < 0 ? QByteArrayView() : query.sliced(amp + 1);
        const qsizetype equals = item.indexOf('=');
        const QByteArrayView name = equals < 0 ? item : item.first(equals);
        // Only the first equals sign splits: "a=b=c" gives the name "a" and the value "b=c", and a
        // bare "a" gives an empty value.
        const QByteArrayView value = equals < 0 ? QByteArrayView() : item.sliced(equals + 1);
        if (!pair(item, name, value))
            return;
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent escapes and "+" decoded; a "%" without two hex digits stays as it is.
QString decoded(QByteArrayView encoded)
{
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%' && i + 2 < encoded.size() && hexDigit(encoded[i + 1]) >= 0
            && hexDigit(encoded[i + 2]) >= 0) {
            // "%4a" becomes 4 * 16 + 10 = 74, the letter J.
            bytes += char(hexDigit(encoded[i + 1]) * 16 + hexDigit(encoded[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    // Converted only once all bytes are there, since one character may span several escapes, as
    // "%C3%A9" does.
    return QString::fromUtf8(bytes);
}

} // namespace

std::optional<QString> queryValue(QByteArrayView query, QByteArrayView key)
{
    if (query.size() > kMaxQueryBytes)
        return std::nullopt;
    std::optional<QString> found;
    forEachPair(query, [&](QByteArrayView, QByteArrayView name, QByteArrayView value) {
        if (decoded(name) != decoded(key))
            return true;
        // An empty value still sets the optional, so "key=" differs from an absent key.
        found = decoded(value);
        return false;
    });
    return found;
}

QByteArray queryWithout(QByteArrayView query, QByteArrayView key)
{
    QByteArray kept;
    forEachPair(query, [&](QByteArrayView item, QByteArrayView name, QByteArrayView) {
        if (decoded(name) != decoded(key) && !item.isEmpty()) {
            if (!kept.isEmpty())
                kept += '&';
            kept += item;
        }
        return true;
    });
    return kept;
}

} // namespace web
