/*
 * Lets a test run code that shows messages without a window: each call is noted by kind and in
 * `all`, in call order.
 */
#pragma once

#include "platform/messages.h"

#include <QString>
#include <QStringList>
#include <deque>

// Records every message and answers questions from a queue (Yes when empty).
class RecordingMessages : public Messages
{
public:
    void info(const QString &text) override { infos << text; all << text; }
    void error(const QString &text) override { errors << text; all << text; }
    bool ask(const QString &text) override
    {
        questions << text;
        all << text;
        // The test fills `answers` beforehand, first answer first; each question takes one off.
        if (answers.empty())
            return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    QStringList infos, errors, questions, all;
    std::deque<bool> answers;
};
