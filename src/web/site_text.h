#pragma once

#include <QByteArray>
#include <QString>

namespace web {

// The words of the pages, which a site may translate without rebuilding: a file
// siteplan-web-text.json in the program folder holds the words it changes, by the keys
// of the embedded text.json ("welcome", "pleaseWait", ...; "states" an object of the
// state words). Keys the embedded text does not have are left out, and every key the
// file lacks keeps the embedded word.
inline const QString kSiteTextFile = QStringLiteral("siteplan-web-text.json");
constexpr qint64 kMaxSiteTextBytes = 64 * 1024;

struct SiteText
{
    QByteArray json; // the words the pages fetch, as a JSON object
    QString problem; // one line on why the file was not taken, or on what was left out
};

// The embedded words.
QByteArray embeddedText();

// The embedded words with those of `file` (a siteplan-web-text.json's bytes) in their
// place. A file that is not a JSON object of strings (and of objects of strings where
// the embedded text has an object) gives the embedded words and a problem.
SiteText mergeSiteText(const QByteArray &file);

// The words for the pages of the program in `programFolder`: the embedded ones, merged
// with its siteplan-web-text.json where it has one. Read once, when the web view starts.
SiteText readSiteText(const QString &programFolder);

} // namespace web
