/*
 * Takes the [Central] keys from the settings text, checks them, and makes from them the libpq
 * options and a hash that names the destination. settingsFromText() reports the first thing wrong
 * as one line in `problem` and leaves the values as read. connectOptions() and destination() test
 * nothing themselves, so they rely on those checks: the options are joined with ';' and the hash
 * input is divided by a newline, and both characters are refused beforehand. A password is looked
 * for in both forms of Connection, keyword=value and URI.
 */
#include "central/central_settings.h"

#include "history/settings.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QUrl>

namespace central {

namespace {

bool hasControl(const QString &text)
{
    // Tab and newline are in this category too, so a Connection with a tab between its pairs is
    // refused before it is parsed.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// The keywords of a libpq keyword=value string, or nothing when it is not one. Values
// follow libpq's rules: up to white space, or single-quoted, a backslash escaping the
// next character either way.
std::optional<QStringList> conninfoKeywords(const QString &text)
{
    // "host=db port = '5 4'" gives host and port; the values are stepped over, not kept. Empty
    // text gives an empty list, which is not the same as nothing.
    QStringList keywords;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipSpace = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    for (;;) {
        skipSpace();
        if (i >= n)
            return keywords;
        const qsizetype start = i;
        while (i < n && text[i] != u'=' && !text[i].isSpace())
            ++i;
        const QString keyword = text.sliced(start, i - start);
        skipSpace();
        // White space may stand before the '=', but "host db" ends here, as the character after
        // the gap is 'd'.
        if (keyword.isEmpty() || i >= n || text[i] != u'=')
            return std::nullopt;
        ++i;
        // A gap after '=' does not end the pair: in "host= port=5" the value of host is "port=5",
        // and port is not listed.
        skipSpace();
        if (i < n && text[i] == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                // A backslash that is the last character has nothing to escape and is passed
                // alone, which keeps i from going beyond n; the quote then counts as unclosed.
                if (text[i] == u'\\' && i + 1 < n) {
                    i += 2;
                } else if (text[i] == u'\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    ++i;
                }
            }
            if (!closed)
                return std::nullopt;
        } else {
            while (i < n && !text[i].isSpace())
                i += (text[i] == u'\\' && i + 1 < n) ? 2 : 1;
        }
        keywords << keyword;
    }
}

// Whether a postgresql:// URI carries a password, in its user part or as a parameter
// (whose names libpq decodes before it reads them).
bool uriHasPassword(const QString &uri)
{
    // The text must contain "://"; checkConnectionString() has matched the scheme before it calls
    // this.
    const qsizetype schemeEnd = uri.indexOf(QStringLiteral("://"));
    const QString rest = uri.sliced(schemeEnd + 3);
    // In "u@h/db?x=1" the slash is at 3 and the question mark at 6, so the authority is "u@h".
    const qsizetype authorityEnd = [&] {
        const qsizetype slash = rest.indexOf(u'/');
        const qsizetype question = rest.indexOf(u'?');
        if (slash < 0)
            return question < 0 ? rest.size() : question;
        return question < 0 ? slash : std::min(slash, question);
    }();
    const QString authority = rest.first(authorityEnd);
    // The colon of a port comes after the '@' and does not count: "u:p@h" holds a password,
    // "u@h:5432" does not.
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0 && authority.first(at).contains(u':'))
        return true;
    const qsizetype question = rest.indexOf(u'?');
    if (question < 0)
        return false;
    for (const QString &pair : rest.sliced(question + 1).split(u'&')) {
        // Decoding comes before the comparison, so "pass%77ord=x" is found as password.
        const QString key = QUrl::fromPercentEncoding(pair.section(u'=', 0, 0).toUtf8());
        if (key.trimmed().compare(QStringLiteral("password"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QString conninfoValue(const QString &value)
{
    QString escaped = value;
    // Backslashes go first: done second, this would double the one put before each quote, and the
    // quote would end the value early.
    escaped.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    escaped.replace(QStringLiteral("'"), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString checkConnectionString(const QString &connection)
{
    if (connection.trimmed().isEmpty())
        return QStringLiteral("Connection is empty");
    if (connection.contains(u';') || hasControl(connection))
        return QStringLiteral("Connection must not hold ';' or control characters");
    const QString trimmed = connection.trimmed();
    if (trimmed.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive)) {
        if (uriHasPassword(trimmed))
            return QStringLiteral(
                "Connection must not hold a password; put it in the password file (~/.pgpass)");
        return QString();
    }
    const std::optional<QStringList> keywords = conninfoKeywords(trimmed);
    if (!keywords)
        return QStringLiteral("Connection is not a libpq connection string (keyword=value ...)");
    for (const QString &keyword : *keywords) {
        if (keyword.compare(QStringLiteral("password"), Qt::CaseInsensitive) == 0)
            return QStringLiteral(
                "Connection must not hold a password; put it in the password file (~/.pgpass)");
    }
    return QString();
}

QString connectionProblem(const Settings &settings)
{
    // Equal means both are empty or both are set, and either is refused.
    if (settings.service.isEmpty() == settings.connection.isEmpty())
        return QStringLiteral("needs either Service or Connection");
    if (!settings.service.isEmpty()
        && (settings.service.contains(u';') || hasControl(settings.service)))
        return QStringLiteral("Service must not hold ';' or control characters");
    if (!settings.connection.isEmpty())
        return checkConnectionString(settings.connection);
    return QString();
}

Settings settingsFromText(const QByteArray &text)
{
    Settings settings;
    const std::optional<QString> site = history::iniValue(text, u"Central", u"Site");
    const std::optional<QString> service = history::iniValue(text, u"Central", u"Service");
    const std::optional<QString> connection = history::iniValue(text, u"Central", u"Connection");
    // Presence decides, not content: a key read as an empty string still makes the section
    // configured, and the checks below then apply to it.
    settings.configured = site || service || connection;
    if (!settings.configured)
        return settings;
    settings.site = site.value_or(QString());
    settings.service = service.value_or(QString());
    settings.connection = connection.value_or(QString());

    if (settings.site.isEmpty())
        settings.problem = QStringLiteral("[Central] needs Site, this installation's name");
    else if (settings.site.size() > Settings::kMaxSiteLength || hasControl(settings.site))
        settings.problem = QStringLiteral("[Central] Site must be a name of up to %1 characters")
                               .arg(Settings::kMaxSiteLength);
    else if (const QString refusal = connectionProblem(settings); !refusal.isEmpty())
        settings.problem = QStringLiteral("[Central] ") + refusal;
    return settings;
}

Settings readSettings(const QString &programFolder)
{
    return settingsFromText(history::readSettingsText(programFolder));
}

QString Settings::connectOptions(int timeoutSeconds) const
{
    // Later keywords win in libpq, so the Connection's own connect_timeout overrides
    // ours; a service file's values give way to both.
    QStringList options { QStringLiteral("connect_timeout=%1").arg(timeoutSeconds),
        QStringLiteral("application_name=siteplan") };
    // The service name is one value and is quoted as such; Connection may hold several pairs, so
    // quoting it would spoil them.
    if (!service.isEmpty())
        options << QStringLiteral("service=") + conninfoValue(service);
    else
        options << connection.trimmed();
    return options.join(QLatin1Char(';'));
}

QString Settings::destination() const
{
    // Hashed: the host names of a connection string need not be kept in every history.
    const QString where = service.isEmpty() ? QStringLiteral("connection:") + connection.trimmed()
                                            : QStringLiteral("service:") + service;
    // Site "a" with service "b" hashes "a", a newline and "service:b". The prefix keeps a service
    // and a connection of the same text apart, and any change to the site or to the trimmed
    // connection text gives another destination.
    return QString::fromLatin1(QCryptographicHash::hash(
        (site + QLatin1Char('\n') + where).toUtf8(), QCryptographicHash::Sha256)
                                   .toHex());
}

} // namespace central
