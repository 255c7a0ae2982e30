#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

// What a text element shows of `text` in `format`: markup is interpreted only where Qt
// takes the text for rich text.
inline QString shownText(const QString &text, Qt::TextFormat format)
{
    const bool rich
        = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

inline QString shownText(const QLabel *label)
{
    return label ? shownText(label->text(), label->textFormat()) : QStringLiteral("<no label>");
}
