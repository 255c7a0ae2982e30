#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace web {

// Who may read the web view. Open on the loopback address; bound to any other, a
// request must carry the token: as "Authorization: Bearer <token>", as the cookie
// that a link with "?token=<token>" sets, or in that link itself. Only digests of
// the token are kept, and they are compared in time that does not depend on where
// they differ; the cookie holds a digest too, never the token.
class Access
{
public:
    static constexpr qsizetype kMinTokenLength = 16;
    static constexpr const char *kCookieName = "siteplan_access";

    static Access open() { return Access(); }
    static Access withToken(QByteArrayView token);

    bool tokenRequired() const { return !m_digest.isEmpty(); }
    bool tokenMatches(QByteArrayView token) const;
    // The Authorization header names the token with the Bearer scheme.
    bool bearerMatches(QByteArrayView authorization) const;
    // The Cookie header holds our cookie with the value cookieValue() gives.
    bool cookieMatches(QByteArrayView cookieHeader) const;
    QByteArray cookieValue() const { return m_cookie; }

private:
    QByteArray m_digest; // of the token
    QByteArray m_cookie; // hex digest derived from the token
};

// Whether `a` and `b` are the same, in a time that depends on their lengths only.
bool sameBytes(QByteArrayView a, QByteArrayView b);

} // namespace web
