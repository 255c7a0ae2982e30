#include "controls/deferred_icon_style.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

QImage imageOf(const QIcon &icon, int side, QIcon::Mode mode)
{
    return icon.pixmap(QSize(side, side), 1.0, mode).toImage();
}

// The overflow arrows, read when first drawn, are the base style's own in every size
// and mode; other icons come from the base style as they are.
TEST(DeferredIconStyle, IconsAreTheBaseStylesOwn)
{
    const QString name = QApplication::style()->name();
    const std::unique_ptr<QStyle> base(QStyleFactory::create(name));
    DeferredIconStyle style(name);
    for (const QStyle::StandardPixmap icon : { QStyle::SP_ToolBarHorizontalExtensionButton,
             QStyle::SP_ToolBarVerticalExtensionButton, QStyle::SP_DialogOkButton,
             QStyle::SP_ArrowUp }) {
        SCOPED_TRACE(int(icon));
        const QIcon expected = base->standardIcon(icon);
        const QIcon deferred = style.standardIcon(icon);
        ASSERT_FALSE(expected.isNull());
        EXPECT_FALSE(deferred.isNull());
        EXPECT_EQ(deferred.availableSizes(), expected.availableSizes());
        for (const int side : { 8, 16, 22, 32 }) {
            EXPECT_EQ(deferred.actualSize(QSize(side, side)), expected.actualSize(QSize(side, side)));
            for (const QIcon::Mode mode : { QIcon::Normal, QIcon::Disabled, QIcon::Active }) {
                EXPECT_EQ(imageOf(deferred, side, mode), imageOf(expected, side, mode))
                    << side << " pixels, mode " << int(mode);
            }
        }
        // A copy answers as the original does, before and after the original is read.
        EXPECT_EQ(imageOf(QIcon(deferred), 16, QIcon::Normal), imageOf(expected, 16, QIcon::Normal));
    }
}

// A window too narrow for its menus shows the overflow button with the same arrow.
TEST(DeferredIconStyle, AMenuBarTooNarrowForItsMenusLooksTheSame)
{
    const QString name = QApplication::style()->name();
    const auto grabNarrowWindow = [] {
        QMainWindow window;
        for (const char *title : { "General", "Configuration", "CountType", "Window", "Help" })
            window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
        window.resize(150, 80);
        window.show();
        const auto *arrow = window.menuBar()->findChild<QToolButton *>();
        EXPECT_NE(arrow, nullptr);
        EXPECT_TRUE(arrow != nullptr && arrow->isVisible()) << "the menus fit: no overflow";
        return window.grab().toImage();
    };
    QApplication::setStyle(new DeferredIconStyle(name));
    const QImage deferred = grabNarrowWindow();
    QApplication::setStyle(QStyleFactory::create(name));
    const QImage plain = grabNarrowWindow();
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(deferred, plain);
}

} // namespace
