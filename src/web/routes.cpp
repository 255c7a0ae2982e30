#include "web/routes.h"

#include "web/metrics.h"
#include "web/status_json.h"

#include <QFile>

#include <array>
#include <mutex>

// The pages live in the web library's own resources; a static library's resources are
// only there once registered.
static void registerPages()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(web); });
}

namespace web {

namespace {

struct Resource
{
    const char *path;
    const char *file; // in the embedded resources
    const char *type;
};

// Every page and what it loads; nothing is read from outside the program.
constexpr std::array kResources {
    Resource { "/", ":/web/overview.html", "text/html; charset=utf-8" },
    Resource { "/entrance", ":/web/entrance.html", "text/html; charset=utf-8" },
    Resource { "/static/overview.js", ":/web/overview.js", "text/javascript; charset=utf-8" },
    Resource { "/static/entrance.js", ":/web/entrance.js", "text/javascript; charset=utf-8" },
    Resource { "/static/common.js", ":/web/common.js", "text/javascript; charset=utf-8" },
    Resource { "/static/web.css", ":/web/web.css", "text/css; charset=utf-8" },
    Resource { "/static/text.json", ":/web/text.json", "application/json" },
};

const QString kStatusPath = QStringLiteral("/api/v1/status");
const QString kMetricsPath = QStringLiteral("/metrics");
const QString kTextPath = QStringLiteral("/static/text.json");

Reply plain(int status, const QByteArray &text)
{
    Reply reply;
    reply.status = status;
    reply.headers = { { "Content-Type", "text/plain; charset=utf-8" } };
    reply.body = text + '\n';
    return reply;
}

Reply content(const QByteArray &type, QByteArray body)
{
    Reply reply;
    reply.headers = { { "Content-Type", type } };
    reply.body = std::move(body);
    return reply;
}

const Resource *resourceAt(const QString &path)
{
    for (const Resource &resource : kResources) {
        if (path == QLatin1String(resource.path))
            return &resource;
    }
    return nullptr;
}

bool known(const QString &path)
{
    return path == kStatusPath || path == kMetricsPath || resourceAt(path);
}

Reply unauthorized()
{
    Reply reply = plain(401, "Unauthorized");
    reply.headers.emplaceBack("WWW-Authenticate", "Bearer");
    return reply;
}

// `query` without its token parameter, and without any other parameter that holds the
// token's text (in its name or value, as sent or decoded): the address the browser is
// sent on to never carries the token, however the link was written.
QByteArray withoutToken(const QByteArray &query, const QByteArray &token)
{
    QByteArray kept;
    for (const QByteArray &item : queryWithout(query, "token").split('&')) {
        const QByteArray decoded
            = QByteArray::fromPercentEncoding(QByteArray(item).replace('+', ' '));
        if (item.isEmpty() || item.contains(token) || decoded.contains(token))
            continue;
        if (!kept.isEmpty())
            kept += '&';
        kept += item;
    }
    return kept;
}

// After the path is known to be one of ours: a link carrying the token sets the cookie
// and sends the browser on to the same address without it, so the token does not stay
// in the address bar, the history or a bookmark.
std::optional<Reply> checkAccess(const Request &request, const Access &access)
{
    if (!access.tokenRequired())
        return std::nullopt;
    if (const std::optional<QString> token = queryValue(request.query, "token")) {
        if (!access.tokenMatches(token->toUtf8()))
            return unauthorized();
        Reply reply = plain(303, "See Other");
        const QByteArray rest = withoutToken(request.query, token->toUtf8());
        // The path is one of ours, so the browser is never sent elsewhere.
        reply.headers.emplaceBack(
            "Location", request.path.toUtf8() + (rest.isEmpty() ? QByteArray() : '?' + rest));
        reply.headers.emplaceBack("Set-Cookie",
            QByteArray(Access::kCookieName) + '=' + access.cookieValue()
                + "; Path=/; Max-Age=31536000; HttpOnly; SameSite=Strict");
        return reply;
    }
    if (access.bearerMatches(request.authorization) || access.cookieMatches(request.cookie))
        return std::nullopt;
    return unauthorized();
}

Reply route(const Published &published, const Request &request, const Access &access)
{
    if (request.method != "GET" && request.method != "HEAD") {
        Reply reply = plain(405, "Method Not Allowed");
        reply.headers.emplaceBack("Allow", "GET, HEAD");
        return reply;
    }
    if (!known(request.path)) {
        // Without the token nobody learns which paths exist.
        if (access.tokenRequired() && !access.bearerMatches(request.authorization)
            && !access.cookieMatches(request.cookie))
            return unauthorized();
        return plain(404, "Not Found");
    }
    if (std::optional<Reply> refused = checkAccess(request, access))
        return *refused;
    if (request.path == kStatusPath)
        return content("application/json", published.statusJson);
    if (request.path == kMetricsPath)
        return content("text/plain; version=0.0.4; charset=utf-8",
            metricsText(published.snapshot, request.now));
    const Resource *resource = resourceAt(request.path);
    if (request.path == kTextPath && !published.text.isEmpty())
        return content(resource->type, published.text);
    registerPages();
    QFile file(QLatin1String(resource->file));
    if (!file.open(QIODevice::ReadOnly))
        return plain(500, "Internal Server Error");
    return content(resource->type, file.readAll());
}

} // namespace

std::shared_ptr<const Published> publish(Snapshot snapshot, QByteArray text)
{
    auto published = std::make_shared<Published>();
    published->text = std::move(text);
    published->statusJson = statusJson(snapshot);
    published->snapshot = std::move(snapshot);
    return published;
}

Reply answer(const Published &published, const Request &request, const Access &access)
{
    Reply reply = route(published, request, access);
    reply.contentLength = reply.body.size();
    if (request.method == "HEAD")
        reply.body.clear();
    // Live figures are never to be kept; the pages may not be framed by another site,
    // run what does not come from here, or tell other sites where they were opened.
    reply.headers.emplaceBack("Cache-Control", "no-store");
    reply.headers.emplaceBack("X-Content-Type-Options", "nosniff");
    reply.headers.emplaceBack("Referrer-Policy", "no-referrer");
    reply.headers.emplaceBack("Content-Security-Policy",
        "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
        "img-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    return reply;
}

} // namespace web
