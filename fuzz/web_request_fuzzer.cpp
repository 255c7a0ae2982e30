// Arbitrary bytes as one request to the web view: a method line, a request target and
// header lines, routed as the server routes them, against a site that needs a token.
// Whatever comes, the reply is one of the route's statuses, HEAD gets no body, the
// token is never sent back, figures go out only to a request that carried the token,
// and a redirect stays on this server.
#include "fuzz_support.h"
#include "web/http_types.h"
#include "web/routes.h"

#include <QUrl>

namespace {

const QByteArray kToken = "fuzz-token-0123456789";

web::Snapshot site()
{
    web::Snapshot s;
    s.location = QStringLiteral("Fuzz \"site\" <x>");
    web::ZoneView zone;
    zone.id = 1;
    zone.name = QStringLiteral("Zone \\ \n one");
    zone.total = 5;
    s.zones = { zone };
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const auto published = web::publish(site());
    static const web::Access access = web::Access::withToken(kToken);
    const QList<QByteArray> lines = fuzzBytes(data, size).split('\n');

    web::Request request;
    request.method = lines.value(0);
    const QUrl url = QUrl::fromEncoded(lines.value(1));
    request.path = url.path();
    request.query = url.query(QUrl::FullyEncoded).toUtf8();
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines[i].startsWith("Authorization: "))
            request.authorization = lines[i].mid(15);
        else if (lines[i].startsWith("Cookie: "))
            request.cookie = lines[i].mid(8);
    }
    request.now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

    // The query parser alone, on the raw target too.
    const QByteArray rawQuery = lines.value(1).mid(lines.value(1).indexOf('?') + 1);
    (void)web::queryValue(rawQuery, "zone");
    FUZZ_EXPECT(!web::queryValue(web::queryWithout(rawQuery, "token"), "token"));

    const web::Reply reply = web::answer(*published, request, access);
    const QList<int> statuses { 200, 303, 401, 404, 405 };
    FUZZ_EXPECT(statuses.contains(reply.status));
    if (request.method == "HEAD")
        FUZZ_EXPECT(reply.body.isEmpty());
    QByteArray everything = reply.body;
    for (const auto &[name, value] : reply.headers) {
        everything += name + ": " + value + '\n';
        if (name == "Location")
            FUZZ_EXPECT(value.startsWith('/') && !value.startsWith("//")
                && !web::queryValue(value.mid(value.indexOf('?') + 1), "token"));
    }
    FUZZ_EXPECT(!everything.contains(kToken));
    const bool carried
        = access.bearerMatches(request.authorization) || access.cookieMatches(request.cookie);
    if (!carried)
        FUZZ_EXPECT(!everything.contains("Fuzz") && reply.status != 200 && reply.status != 404);
    return 0;
}
