// The web view's routes without sockets: the status document against a fixed
// snapshot, the metrics' lines, methods, paths and the token.
#include "web/access.h"
#include "web/http_types.h"
#include "web/metrics.h"
#include "web/routes.h"
#include "web/site_text.h"
#include "web/status_json.h"
#include "web_fixture.h"

#include "support/test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace webtest;

// Builds a request with no credentials and a fixed clock. The snapshot's last reading is 10:15:30
// at +02:00, which is 08:15:30 UTC, so `now` at 08:16:00 UTC makes it 30 seconds old; the metrics
// test depends on that difference.
web::Request get(
    const QString &path, const QByteArray &query = {}, const QByteArray &method = "GET")
{
    web::Request request;
    request.method = method;
    request.path = path;
    request.query = query;
    request.now = QDateTime(QDate(2026, 5, 4), QTime(8, 16, 0), Qt::UTC);
    return request;
}

// Compares names without regard to case and gives the first match. A header that is absent gives
// an empty value, which the tests use to state that it must not be there.
QByteArray headerOf(const web::Reply &reply, const QByteArray &name)
{
    for (const auto &[key, value] : reply.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

TEST(StatusDocument, HoldsEveryFieldOfTheSnapshot)
{
    const QByteArray expected = QByteArray(R"({
      "version": 1,
      "location": "North \"Hall\" <b>&amp;</b>",
      "lastReading": "2026-05-04T10:15:30+02:00",
      "loggerAnswered": true,
      "firmware": "1.08",
      "checkEverySeconds": 10,
      "zones": [
        { "id": 1, "name": "Caf\u00e9 \"A\" <script>\\ \u03a9\nB", "total": 34, "type": "day totals",
          "state": "Full", "levels": { "warnAt": 25, "fullAt": 30, "resumeAt": null } },
        { "id": 7, "name": "Hall", "total": null, "type": "last minute", "state": null,
          "levels": { "warnAt": null, "fullAt": null, "resumeAt": null } }
      ],
      "units": [
        { "id": 1, "name": "Door \u2192 <i>1</i>", "bus": 1, "address": 0, "a": "34", "b": "2", "stale": false },
        { "id": 3, "name": "Store", "bus": 2, "address": 63, "a": "5", "b": "", "stale": true }
      ]
    })");
    QJsonParseError error {};
    const QJsonDocument wanted = QJsonDocument::fromJson(expected, &error);
    // A slip in the expected text would otherwise leave an empty object to compare with, and the
    // failure would seem to lie in the document.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QByteArray json = web::statusJson(fixedSnapshot());
    EXPECT_EQ(QJsonDocument::fromJson(json).object(), wanted.object()) << json.toStdString();
    // A quote or line feed in a name never ends its string.
    EXPECT_TRUE(json.contains(R"(Caf\u00e9 \"A\" <script>\\ )")
        || json.contains("Caf\xc3\xa9 \\\"A\\\" <script>\\\\ "))
        << json.toStdString();
    // Looks for the two characters backslash and n, the escape, and not for a line feed.
    EXPECT_TRUE(json.contains("\\n")) << json.toStdString();
}

TEST(StatusDocument, WritesTheOffsetOfUtcAndOfZonesWestOfIt)
{
    EXPECT_EQ(web::isoWithOffset(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)),
        QStringLiteral("2026-01-02T03:04:05+00:00"));
    // An offset of -12600 seconds is three and a half hours, so the minutes must be written as
    // well and the sign must apply to the whole: -03:30.
    EXPECT_EQ(
        web::isoWithOffset(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, -12600)),
        QStringLiteral("2026-01-02T03:04:05-03:30"));
    // With no reading yet the key must be present and null. A key left out would read as
    // undefined, for which `isNull()` is false.
    web::Snapshot none;
    EXPECT_TRUE(
        QJsonDocument::fromJson(web::statusJson(none)).object().value("lastReading").isNull());
}

TEST(Metrics, GivesEverySeriesWithEscapedLabels)
{
    const QByteArray text = web::metricsText(fixedSnapshot(), get("/metrics").now);
    const QByteArray location = R"(location="North \"Hall\" <b>&amp;</b>")";
    // The UTF-8 bytes are joined in from ordinary literals because hex escapes are not processed
    // in raw ones. The `\n` inside the raw part stays a backslash and an n, just as the label has
    // to show the line feed.
    const QByteArray zone = location + R"(,zone_id="1",zone="Caf)" + QByteArray("\xc3\xa9")
        + R"( \"A\" <script>\\ )" + QByteArray("\xce\xa9") + R"(\nB")";
    const QByteArray unit
        = location + R"(,unit_id="1",unit="Door )" + QByteArray("\xe2\x86\x92") + R"( <i>1</i>")";
    // Splitting into lines makes each expected series match from its first character to its value,
    // so `} 3` cannot pass for `} 30`.
    const QList<QByteArray> lines = text.split('\n');
    // A zone has one state series per state, with 1 for the current state and 0 for the others:
    // here Full is 1 while Open and No data are 0. The age is 30.000 because the clock given is 30
    // seconds after the reading.
    for (const QByteArray &line : {
             "siteplan_logger_up{" + location + "} 1",
             "siteplan_last_reading_age_seconds{" + location + "} 30.000",
             "siteplan_failed_queries_total{" + location + "} 3",
             "siteplan_last_query_duration_seconds{" + location + "} 0.250",
             "siteplan_zone_total{" + zone + R"(,type="day totals"} 34)",
             "siteplan_zone_state{" + zone + R"(,state="Full"} 1)",
             "siteplan_zone_state{" + zone + R"(,state="Open"} 0)",
             "siteplan_zone_state{" + zone + R"(,state="No data"} 0)",
             "siteplan_zone_level{" + zone + R"(,level="full_at"} 30)",
             "siteplan_unit_count{" + unit + R"(,channel="A"} 34)",
             "siteplan_unit_count{" + unit + R"(,channel="B"} 2)",
             "siteplan_unit_stale{" + unit + "} 0",
             "siteplan_unit_stale{" + location + R"(,unit_id="3",unit="Store"} 1)",
             QByteArray("# TYPE siteplan_failed_queries_total counter"),
         })
        EXPECT_TRUE(lines.contains(line)) << "missing: " << line.toStdString() << "\n"
                                          << text.toStdString();
    // A zone without a number and one without levels have no total or state series; a
    // channel without a number has no count.
    EXPECT_FALSE(text.contains(R"(zone="Hall",type)"));
    // The zone Hall has no levels and therefore no state; a 0 for each state would wrongly suggest
    // that one had been worked out.
    EXPECT_FALSE(text.contains(R"(zone="Hall",state)"));
    EXPECT_FALSE(text.contains(R"(unit="Store",channel="B")"));
    // Every line that is no comment is a series: name{labels} value.
    for (const QByteArray &line : lines) {
        // The text ends with a line feed, so the split gives an empty last entry that has to be
        // passed over.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        EXPECT_TRUE(
            line.startsWith("siteplan_") && line.contains("{location=") && line.contains("} "))
            << line.toStdString();
    }
    EXPECT_TRUE(text.endsWith('\n'));
}

TEST(Metrics, EscapesBackslashQuoteAndLineFeedOnly)
{
    // The backslash, the quote and the line feed each become two characters, while the tab and the
    // angle bracket go through unchanged.
    EXPECT_EQ(web::labelValue(QStringLiteral("a\\b\"c\nd\te<")), QByteArray("a\\\\b\\\"c\\nd\te<"));
}

// One request and what it must answer. The name becomes part of the test's name, so it may hold
// only letters, digits and underscores.
struct RouteCase
{
    const char *name;
    QByteArray method;
    QString path;
    int status;
    // Only the start is compared, so a charset or other parameter may follow.
    QByteArray type; // start of the Content-Type
};

class Routes : public ::testing::TestWithParam<RouteCase>
{
};

TEST_P(Routes, AnswerWithTheirStatusAndType)
{
    const RouteCase &c = GetParam();
    const auto published = web::publish(fixedSnapshot());
    const web::Reply reply
        = web::answer(*published, get(c.path, {}, c.method), web::Access::open());
    EXPECT_EQ(reply.status, c.status);
    EXPECT_TRUE(headerOf(reply, "Content-Type").startsWith(c.type))
        << headerOf(reply, "Content-Type").toStdString();
    // The header that lists the allowed methods belongs to a 405 alone; for the other statuses the
    // lookup must come back empty.
    EXPECT_EQ(headerOf(reply, "Allow"), c.status == 405 ? QByteArray("GET, HEAD") : QByteArray());
    EXPECT_EQ(reply.contentLength, reply.body.size());
    // Holds for refusals too, so a 404 or 405 also carries some text.
    EXPECT_FALSE(reply.body.isEmpty());
}

// The DELETE of an unknown path gives 405 and not 404, which fixes the order of the checks: the
// method is judged before the path. Paths are matched exactly, so a trailing slash, a climb
// through `..` and a resource name are all just unknown paths.
INSTANTIATE_TEST_SUITE_P(Cases, Routes,
    ::testing::Values(RouteCase { "Status", "GET", "/api/v1/status", 200, "application/json" },
        RouteCase { "Metrics", "GET", "/metrics", 200, "text/plain; version=0.0.4" },
        RouteCase { "Overview", "GET", "/", 200, "text/html" },
        RouteCase { "Entrance", "GET", "/entrance", 200, "text/html" },
        RouteCase { "Script", "GET", "/static/entrance.js", 200, "text/javascript" },
        RouteCase { "Texts", "GET", "/static/text.json", 200, "application/json" },
        RouteCase { "Style", "GET", "/static/web.css", 200, "text/css" },
        RouteCase { "Unknown", "GET", "/api/v2/status", 404, "text/plain" },
        RouteCase { "TrailingSlash", "GET", "/metrics/", 404, "text/plain" },
        RouteCase { "OutsideTheRoutes", "GET", "/../../etc/passwd", 404, "text/plain" },
        RouteCase { "ResourceName", "GET", "/:/web/entrance.html", 404, "text/plain" },
        RouteCase { "Post", "POST", "/api/v1/status", 405, "text/plain" },
        RouteCase { "Put", "PUT", "/entrance", 405, "text/plain" },
        RouteCase { "Delete", "DELETE", "/nothing", 405, "text/plain" },
        RouteCase { "OtherVerb", "OTHER", "/", 405, "text/plain" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Routes, AnswerHeadWithTheHeadersOfGetAndNoBody)
{
    const auto published = web::publish(fixedSnapshot());
    // The unknown path is included so that an error reply also follows the rule for HEAD.
    for (const QString &path : { QStringLiteral("/api/v1/status"), QStringLiteral("/entrance"),
             QStringLiteral("/nowhere") }) {
        const web::Reply full = web::answer(*published, get(path), web::Access::open());
        const web::Reply head = web::answer(*published, get(path, {}, "HEAD"), web::Access::open());
        EXPECT_EQ(head.status, full.status);
        EXPECT_EQ(head.headers, full.headers);
        // The length must be that of the body GET would send, so it cannot be taken from the
        // reply's own body, which is empty.
        EXPECT_EQ(head.contentLength, full.body.size());
        EXPECT_TRUE(head.body.isEmpty());
    }
}

TEST(Routes, StatusIsTheDocumentOfTheSnapshotGiven)
{
    const auto published = web::publish(fixedSnapshot());
    const web::Reply reply = web::answer(*published, get("/api/v1/status"), web::Access::open());
    // Compares the bytes themselves, so the route must pass on exactly what `statusJson` writes,
    // with no other spacing or order of keys.
    EXPECT_EQ(reply.body, web::statusJson(fixedSnapshot()));
}

// The pages put names in as text only: nothing that parses a string as markup.
TEST(Pages, NeverTakeTextAsMarkupAndLoadNothingFromElsewhere)
{
    // These are resources built into the program. A new page or script has to be added to this
    // list to come under the check.
    for (const char *resource : { ":/web/entrance.html", ":/web/overview.html", ":/web/entrance.js",
             ":/web/overview.js", ":/web/common.js", ":/web/web.css" }) {
        // The braces matter: with parentheses this line would declare a function taking a
        // parameter named `resource`.
        QFile file { QLatin1String(resource) };
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << resource;
        const QByteArray text = file.readAll();
        for (const char *forbidden : { "innerHTML", "outerHTML", "insertAdjacentHTML",
                 "document.write", "eval(", "http://", "https://", "//cdn" })
            EXPECT_FALSE(text.contains(forbidden)) << resource << " holds " << forbidden;
    }
}

// One request with its credentials and the status it must get. The token can arrive in the query,
// in the Authorization header or, in derived form, in the cookie.
struct AccessCase
{
    const char *name;
    QString path;
    QByteArray query;
    QByteArray authorization;
    QByteArray cookie;
    int status;
};

// Defined ahead of `kCookie`, which is computed from it when the program starts; namespace-scope
// objects in one file are initialised in the order in which they stand.
const QByteArray kToken = "correct-horse-battery-staple";

class TokenAccess : public ::testing::TestWithParam<AccessCase>
{
};

TEST_P(TokenAccess, LetsInOnlyWithTheToken)
{
    const AccessCase &c = GetParam();
    const web::Access access = web::Access::withToken(kToken);
    const auto published = web::publish(fixedSnapshot());
    web::Request request = get(c.path, c.query);
    request.authorization = c.authorization;
    request.cookie = c.cookie;
    const web::Reply reply = web::answer(*published, request, access);
    EXPECT_EQ(reply.status, c.status);
    // Body and headers are joined so that the search for the token covers the whole reply,
    // including a redirect address or a cookie.
    QByteArray everything = reply.body;
    for (const auto &[key, value] : reply.headers)
        everything += key + ": " + value + '\n';
    EXPECT_FALSE(everything.contains(kToken)) << "the token is never sent back";
    // A refusal has a fixed body and must reveal nothing of the site; `North` is the beginning of
    // the snapshot's location name.
    if (c.status == 401) {
        EXPECT_EQ(reply.body, QByteArray("Unauthorized\n"));
        EXPECT_EQ(headerOf(reply, "WWW-Authenticate"), QByteArray("Bearer"));
        EXPECT_FALSE(everything.contains("North"));
    }
}

// The leading `other=1` shows that the access cookie is found among others. Its value is derived
// from the token and is not the token itself.
const QByteArray kCookie
    = "other=1; siteplan_access=" + web::Access::withToken(kToken).cookieValue();

// The wrong tokens are one character short and one too long, so neither a prefix nor an extension
// may pass. A wrong token in the query is refused even when a valid cookie comes with it. Without
// the token an unknown path answers 401 like a known one, and only with it does the 404 appear, so
// a refusal does not tell which paths exist.
INSTANTIATE_TEST_SUITE_P(Cases, TokenAccess,
    ::testing::Values(AccessCase { "Nothing", "/api/v1/status", {}, {}, {}, 401 },
        AccessCase { "Bearer", "/api/v1/status", {}, "Bearer " + kToken, {}, 200 },
        AccessCase { "BearerAnyCase", "/metrics", {}, "bearer " + kToken, {}, 200 },
        AccessCase {
            "WrongBearer", "/api/v1/status", {}, "Bearer correct-horse-battery-stapl", {}, 401 },
        AccessCase { "LongerBearer", "/api/v1/status", {}, "Bearer " + kToken + "x", {}, 401 },
        AccessCase { "BasicScheme", "/api/v1/status", {}, "Basic " + kToken, {}, 401 },
        AccessCase { "Cookie", "/entrance", "zone=1", {}, kCookie, 200 },
        AccessCase {
            "CookieHoldingTheToken", "/entrance", {}, {}, "siteplan_access=" + kToken, 401 },
        AccessCase { "WrongQueryToken", "/entrance", "token=nope", {}, {}, 401 },
        AccessCase { "WrongQueryTokenWithCookie", "/entrance", "token=nope", {}, kCookie, 401 },
        AccessCase { "UnknownPathWithout", "/admin", {}, {}, {}, 401 },
        AccessCase { "UnknownPathWith", "/admin", {}, "Bearer " + kToken, {}, 404 }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TokenAccess, LinkWithTheTokenSetsTheCookieAndLeavesTheTokenOut)
{
    const web::Access access = web::Access::withToken(kToken);
    const auto published = web::publish(fixedSnapshot());
    const web::Reply reply = web::answer(
        *published, get("/entrance", "zone=North%20Hall&token=" + kToken + "&x=1"), access);
    EXPECT_EQ(reply.status, 303);
    // The redirect keeps the other parameters in their order and with their encoding untouched;
    // only the `token` pair is cut out.
    EXPECT_EQ(headerOf(reply, "Location"), QByteArray("/entrance?zone=North%20Hall&x=1"));
    const QByteArray cookie = headerOf(reply, "Set-Cookie");
    // The semicolon is part of the match, so the value must end there and the attributes follow
    // it.
    EXPECT_TRUE(cookie.startsWith("siteplan_access=" + access.cookieValue() + ";"))
        << cookie.toStdString();
    EXPECT_TRUE(cookie.contains("; HttpOnly")) << cookie.toStdString();
    EXPECT_TRUE(cookie.contains("; SameSite=Strict")) << cookie.toStdString();
    EXPECT_FALSE(cookie.contains(kToken));

    // The token written once more into another parameter (as sent or encoded) does not
    // come back in the address either.
    for (const QByteArray &other : { "x" + kToken + "=1", "x=" + kToken,
             "x=" + kToken.toPercentEncoding({}, "a") /* its a's encoded */ }) {
        // The token is tried as part of a key, as a value, and as a value with its letter a
        // written `%61`. Each time the whole parameter is dropped along with `token`, so only
        // `zone=1` and `y=2` remain.
        const web::Reply again = web::answer(
            *published, get("/entrance", "zone=1&" + other + "&token=" + kToken + "&y=2"), access);
        EXPECT_EQ(again.status, 303) << other.toStdString();
        EXPECT_EQ(headerOf(again, "Location"), QByteArray("/entrance?zone=1&y=2"))
            << other.toStdString();
    }

    // The browser then comes back with the cookie it was given.
    web::Request back = get("/entrance", "zone=North%20Hall&x=1");
    // A browser sends back only the name and value, so everything from the first semicolon on is
    // cut off.
    back.cookie = cookie.left(cookie.indexOf(';'));
    EXPECT_EQ(web::answer(*published, back, access).status, 200);
    // Another token's cookie does not open it.
    back.cookie = "siteplan_access=" + web::Access::withToken("another-token-of-16+").cookieValue();
    EXPECT_EQ(web::answer(*published, back, access).status, 401);
}

TEST(TokenAccess, OpenOnLoopbackTakesNoTokenAndSetsNoCookie)
{
    const auto published = web::publish(fixedSnapshot());
    const web::Reply reply
        = web::answer(*published, get("/entrance", "token=whatever"), web::Access::open());
    // With open access the `token` parameter has no meaning: the page is answered directly,
    // without the 303 that a link with a valid token gets.
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(headerOf(reply, "Set-Cookie").isEmpty());
}

TEST(SameBytes, ComparesWholeValues)
{
    EXPECT_TRUE(web::sameBytes("abc", "abc"));
    EXPECT_FALSE(web::sameBytes("abc", "abd"));
    // One value being the beginning of the other is not equality, and neither is an empty value
    // against a longer one.
    EXPECT_FALSE(web::sameBytes("abc", "ab"));
    EXPECT_FALSE(web::sameBytes("", "a"));
    EXPECT_TRUE(web::sameBytes("", ""));
}

struct QueryCase
{
    const char *name;
    QByteArray query;
    QByteArray key;
    // No value means that the key does not occur. A key that occurs without `=` gives an empty
    // string instead, so the two can be told apart.
    std::optional<QString> value;
    // What is left of the query once each pair with this key is taken out.
    QByteArray without;
};

class Query : public ::testing::TestWithParam<QueryCase>
{
};

TEST_P(Query, FindsAndLeavesOutAKey)
{
    const QueryCase &c = GetParam();
    EXPECT_EQ(web::queryValue(c.query, c.key), c.value);
    EXPECT_EQ(web::queryWithout(c.query, c.key), c.without);
}

// When a key is repeated the first value counts, yet both pairs are removed. Keys are decoded
// before they are compared, so `%7Aone` is `zone`, and they are compared whole, so `zones` is not.
// A plus sign reads as a space, a broken escape stays as written, and empty pairs vanish from the
// remaining query.
INSTANTIATE_TEST_SUITE_P(Cases, Query,
    ::testing::Values(QueryCase { "Empty", "", "zone", std::nullopt, "" },
        QueryCase { "Plain", "zone=1", "zone", QStringLiteral("1"), "" },
        QueryCase {
            "Among", "a=1&zone=North%20Hall&b", "zone", QStringLiteral("North Hall"), "a=1&b" },
        QueryCase { "Plus", "zone=North+Hall", "zone", QStringLiteral("North Hall"), "" },
        QueryCase { "Utf8", "zone=Caf%C3%A9", "zone", QString::fromUtf8("Caf\xc3\xa9"), "" },
        QueryCase { "FirstWins", "zone=1&zone=2", "zone", QStringLiteral("1"), "" },
        QueryCase { "NoValue", "zone", "zone", QString(), "" },
        QueryCase { "EncodedKey", "%7Aone=3", "zone", QStringLiteral("3"), "" },
        QueryCase { "EmptyPairs", "&&zone=1&&", "zone", QStringLiteral("1"), "" },
        QueryCase { "BadEscape", "zone=%ZZ%4", "zone", QStringLiteral("%ZZ%4"), "" },
        QueryCase { "Prefix", "zones=1", "zone", std::nullopt, "zones=1" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Query, RefusesAnOverlongQueryWhole)
{
    // The query is seven bytes over the limit, and the key sought stands at its very front. It
    // must still not be found, so an overlong query is not merely cut to size.
    const QByteArray query = "zone=1&" + QByteArray(web::kMaxQueryBytes, 'x');
    EXPECT_FALSE(web::queryValue(query, "zone"));
}

// A site's translation of the pages' words, read from the program folder as the web
// view reads it at start and served where the pages fetch their words.
class SiteWords : public ::testing::Test
{
protected:
    // The file is closed when `file` goes out of scope, so the bytes are on disk before the test
    // reads the folder.
    void writeFile(const QByteArray &bytes)
    {
        QFile file(dir.filePath(web::kSiteTextFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // What GET /static/text.json answers with the words read from the folder.
    QJsonObject served(const web::SiteText &text)
    {
        // The words go in through `publish`, so the test covers the way from the folder to the
        // reply and not just the reading.
        const auto published = web::publish(fixedSnapshot(), text.json);
        const web::Reply reply = web::answer(
            *published, get(QStringLiteral("/static/text.json")), web::Access::open());
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(headerOf(reply, "Content-Type"), QByteArray("application/json"));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << reply.body.toStdString();
        return document.object();
    }

    // The built-in words as an object, the baseline that the expected results are compared with or
    // built from.
    static QJsonObject embedded() { return QJsonDocument::fromJson(web::embeddedText()).object(); }

    QTemporaryDir dir;
};

TEST_F(SiteWords, WithoutAFileTheEmbeddedWordsAreServed)
{
    const web::SiteText text = web::readSiteText(dir.path());
    // A site without its own words is the normal case, so a missing file must not be reported as a
    // problem.
    EXPECT_EQ(text.problem, QString());
    EXPECT_EQ(served(text), embedded());
    EXPECT_EQ(embedded().value(QStringLiteral("welcome")).toString(), QStringLiteral("Welcome"));
}

TEST_F(SiteWords, TheSitesWordsReplaceTheirKeysAndTheRestStay)
{
    // Holds two known words, one entry of the nested `states` and two unknown keys. `states2`
    // resembles a known key and must still be left out.
    writeFile(R"({ "welcome": "Willkommen", "placesLeft": "Noch {n} Plätze",
                   "states": { "Full": "Voll" }, "colour": "green", "states2": "x" })");
    const web::SiteText text = web::readSiteText(dir.path());
    QJsonObject expected = embedded();
    expected[QStringLiteral("welcome")] = QStringLiteral("Willkommen");
    expected[QStringLiteral("placesLeft")] = QStringLiteral("Noch {n} Pl\u00e4tze");
    // `toObject()` returns a copy, so the changed states have to be put back into `expected`
    // below. The states the file does not mention keep their built-in words.
    QJsonObject states = expected.value(QStringLiteral("states")).toObject();
    states[QStringLiteral("Full")] = QStringLiteral("Voll");
    expected[QStringLiteral("states")] = states;
    EXPECT_EQ(served(text), expected);
    // Words it does not know are left out, and said so in one line.
    EXPECT_EQ(text.problem,
        QStringLiteral("siteplan-web-text.json: \"colour\", \"states2\" is not a word of the "
                       "pages; left out"));
    // HEAD is answered as GET without the body.
    const auto published = web::publish(fixedSnapshot(), text.json);
    const web::Reply head = web::answer(
        *published, get(QStringLiteral("/static/text.json"), {}, "HEAD"), web::Access::open());
    // The length counts the bytes of the UTF-8 text, not its characters, which differ here because
    // of the umlaut.
    EXPECT_EQ(head.contentLength, text.json.size());
    EXPECT_TRUE(head.body.isEmpty());
}

struct BadWordsCase
{
    const char *name;
    QByteArray file;
    const char *why; // in the one status line
};

// `SiteWords` is a plain fixture without parameters, so the parameter interface is added here
// beside it.
class BadSiteWords : public SiteWords, public ::testing::WithParamInterface<BadWordsCase>
{
};

TEST_P(BadSiteWords, GiveOneLineAndTheEmbeddedWords)
{
    writeFile(GetParam().file);
    const web::SiteText text = web::readSiteText(dir.path());
    // A bad file is refused whole. In the case with a number the file also holds a valid
    // `welcome`, and even that word must not be used; an unknown key, by contrast, only drops
    // itself.
    EXPECT_EQ(served(text), embedded());
    EXPECT_TRUE(text.problem.startsWith(QStringLiteral("siteplan-web-text.json: ")))
        << text.problem.toStdString();
    EXPECT_TRUE(text.problem.contains(QLatin1String(GetParam().why))) << text.problem.toStdString();
    EXPECT_TRUE(text.problem.endsWith(QStringLiteral("the built-in words are used")));
    // The problem has to fit on one status line, whatever the file holds.
    EXPECT_FALSE(text.problem.contains(QLatin1Char('\n')));
}

// An empty file counts as broken, unlike a missing one. In the largest case the 65536 letters and
// the 17 characters around them make 65553 bytes of valid JSON, so size is the only reason to
// refuse it. For a wrong entry inside `states` the message gives the path, as in `states.Full`.
INSTANTIATE_TEST_SUITE_P(Files, BadSiteWords,
    ::testing::Values(BadWordsCase { "NotJson", "{ \"welcome\": ", "not JSON" },
        BadWordsCase { "Empty", "", "not JSON" },
        BadWordsCase { "AnArray", "[\"Welcome\"]", "not a JSON object" },
        BadWordsCase { "ANumber", R"({ "welcome": "Hallo", "placesLeft": 12 })",
            "\"placesLeft\" is not a word in quotes" },
        BadWordsCase { "MarkupInAnObject", R"({ "welcome": { "b": "Hi" } })",
            "\"welcome\" is not a word in quotes" },
        BadWordsCase {
            "StatesAsAWord", R"({ "states": "Voll" })", "\"states\" is not an object of words" },
        BadWordsCase { "AStateNotAWord", R"({ "states": { "Full": null } })",
            "\"states.Full\" is not a word in quotes" },
        BadWordsCase { "TooLarge", "{ \"welcome\": \"" + QByteArray(64 * 1024, 'a') + "\" }",
            "larger than 64 KiB" }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
