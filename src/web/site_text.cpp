#include "web/site_text.h"

#include "platform/files.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <mutex>

// The embedded words, from the web library's own resources (registered at most once).
static QByteArray readEmbeddedText()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(web); });
    QFile file(QStringLiteral(":/web/text.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("{}");
}

namespace web {

namespace {

// The embedded object's keys in `given` over its words, one level of objects deep; the
// keys `given` has that the embedded text lacks go to `unknown`. False, with `why`, when a
// value is not of the embedded value's kind.
bool mergeObject(QJsonObject &words, const QJsonObject &given, const QString &prefix,
    QStringList &unknown, QString &why)
{
    for (auto it = given.begin(); it != given.end(); ++it) {
        const QString key = prefix + it.key();
        const auto target = words.find(it.key());
        if (target == words.end()) {
            unknown << key;
            continue;
        }
        if (target->isObject() && prefix.isEmpty()) {
            if (!it->isObject()) {
                why = QStringLiteral("\"%1\" is not an object of words").arg(key);
                return false;
            }
            QJsonObject inner = target->toObject();
            if (!mergeObject(inner, it->toObject(), key + u'.', unknown, why))
                return false;
            *target = inner;
            continue;
        }
        if (!target->isString() || !it->isString()) {
            why = QStringLiteral("\"%1\" is not a word in quotes").arg(key);
            return false;
        }
        *target = *it;
    }
    return true;
}

QString fileProblem(const QString &why)
{
    return QStringLiteral("%1: %2; the built-in words are used").arg(kSiteTextFile, why);
}

} // namespace

QByteArray embeddedText()
{
    return readEmbeddedText();
}

SiteText mergeSiteText(const QByteArray &file)
{
    const QByteArray embedded = embeddedText();
    if (file.size() > kMaxSiteTextBytes)
        return { embedded,
            fileProblem(QStringLiteral("larger than %1 KiB").arg(kMaxSiteTextBytes / 1024)) };
    QJsonParseError error;
    const QJsonDocument given = QJsonDocument::fromJson(file, &error);
    if (error.error != QJsonParseError::NoError)
        return { embedded,
            fileProblem(QStringLiteral("not JSON at byte %1 (%2)")
                            .arg(error.offset)
                            .arg(error.errorString())) };
    if (!given.isObject())
        return { embedded, fileProblem(QStringLiteral("not a JSON object")) };
    QJsonObject words = QJsonDocument::fromJson(embedded).object();
    QStringList unknown;
    QString why;
    if (!mergeObject(words, given.object(), QString(), unknown, why))
        return { embedded, fileProblem(why) };
    SiteText text { QJsonDocument(words).toJson(QJsonDocument::Compact), QString() };
    if (!unknown.isEmpty())
        text.problem = QStringLiteral("%1: \"%2\" is not a word of the pages; left out")
                           .arg(kSiteTextFile, unknown.join(QStringLiteral("\", \"")));
    return text;
}

SiteText readSiteText(const QString &programFolder)
{
    // The file's name is fixed: nothing of a request ever names what is read.
    const std::optional<QString> path = files::findEntry(programFolder, kSiteTextFile);
    if (!path)
        return { embeddedText(), QString() };
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return { embeddedText(), fileProblem(file.errorString()) };
    // One byte past the cap tells a file that is too large without reading all of it.
    return mergeSiteText(file.read(kMaxSiteTextBytes + 1));
}

} // namespace web
