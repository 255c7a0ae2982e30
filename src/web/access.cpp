/*
 * Checks a presented token or cookie against digests made once from the configured token. Without
 * a token the digests stay empty and the match methods return false, so a caller has to ask
 * tokenRequired() first. The bearer check ends in tokenMatches(), and both that and the cookie
 * check end in sameBytes().
 */
#include "web/access.h"

#include <QCryptographicHash>
#include <QList>

namespace web {

namespace {

QByteArray digest(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

Access Access::withToken(QByteArrayView token)
{
    Access access;
    access.m_digest = digest(token);
    // Hashed with a prefix of its own, so the cookie is not simply the hex form of m_digest.
    access.m_cookie = digest(QByteArray("siteplan web cookie\n") + token.toByteArray()).toHex();
    return access;
}

bool Access::tokenMatches(QByteArrayView token) const
{
    // Digests of equal length, so the time says nothing about the token's length either.
    return tokenRequired() && sameBytes(digest(token), m_digest);
}

bool Access::bearerMatches(QByteArrayView authorization) const
{
    const QByteArrayView scheme("Bearer ");
    if (authorization.size() <= scheme.size()
        || authorization.first(scheme.size()).compare(scheme, Qt::CaseInsensitive) != 0)
        return false;
    return tokenMatches(authorization.sliced(scheme.size()).trimmed());
}

bool Access::cookieMatches(QByteArrayView cookieHeader) const
{
    if (!tokenRequired())
        return false;
    const QByteArray prefix = QByteArray(kCookieName) + '=';
    bool match = false;
    // Each part is compared, even after a match, so a wrong cookie of this name does not hide a
    // right one.
    for (const QByteArray &part : cookieHeader.toByteArray().split(';')) {
        const QByteArray cookie = part.trimmed();
        if (cookie.startsWith(prefix))
            match = sameBytes(QByteArrayView(cookie).sliced(prefix.size()), m_cookie) || match;
    }
    return match;
}

} // namespace web
