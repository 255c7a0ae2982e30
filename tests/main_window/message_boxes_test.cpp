/*
 * Puts real modal boxes on screen through MessageBoxes and checks what they show and return.
 * seenBox queues a callback, then makes the blocking call; the callback finds the box, copies its
 * properties and clicks a button, which lets the call return. The table test compares that copy
 * with the expected look of each kind of box.
 */
#include "main_window/message_boxes.h"

#include "support/test_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Seen
{
    QString title, text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Shows one message through `show` and records the box on screen, then answers it
// with `answer`.
Seen seenBox(const std::function<void()> &show, QMessageBox::StandardButton answer)
{
    Seen seen;
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [&seen, answer, attempt] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The callback can run before the box is up, so it tries again every 10 ms until a visible
        // message box is the active modal widget.
        if (!box || !box->isVisible()) {
            QTimer::singleShot(10, *attempt);
            return;
        }
        seen = { box->windowTitle(), box->text(), box->textFormat(), box->icon(),
            box->standardButtons() };
        box->button(answer)->click();
    };
    // Must be queued before show(), which does not return until the box is answered; the shot
    // fires from the box's own event loop.
    QTimer::singleShot(0, *attempt);
    show();
    return seen;
}

// A message often holds names from the configuration files; markup in them is text.
TEST(MessageBoxes, ShowTheirTextLiterallyWithTitleIconAndButtons)
{
    const QString text = QStringLiteral("Location <b>Door</b> <img src=x.png> & more");
    MessageBoxes boxes;
    bool answer = false;
    const struct
    {
        std::function<void()> show;
        QMessageBox::StandardButton button;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    } cases[] = {
        { [&] { boxes.info(text); }, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok },
        { [&] { boxes.error(text); }, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok },
        { [&] { answer = boxes.ask(text); }, QMessageBox::Yes, QMessageBox::Question,
            QMessageBox::Yes | QMessageBox::No },
    };
    for (const auto &c : cases) {
        const Seen seen = seenBox(c.show, c.button);
        EXPECT_EQ(seen.title, QStringLiteral("Siteplan"));
        EXPECT_EQ(seen.text, text);
        EXPECT_EQ(seen.format, Qt::PlainText);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
    }
    EXPECT_TRUE(answer);
    // answer is still true from the Yes case, so false below proves that No came back; the text
    // check shows that a box was really up.
    EXPECT_FALSE(seenBox([&] { answer = boxes.ask(text); }, QMessageBox::No).text.isEmpty());
    EXPECT_FALSE(answer);
}

} // namespace
