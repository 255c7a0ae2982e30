#pragma once

#include <QProxyStyle>

// The style Qt chose for the application (the platform's, or one given by -style or
// QT_STYLE_OVERRIDE), unchanged except that the toolbar and menu bar overflow arrows
// are read only when first drawn. Every menu bar reads its arrow when it is made,
// whether or not it ever overflows, and reading it has Qt load and ask every image
// format plugin whether it knows the file: some 0.4 MB and a few plugins loaded at
// start for a button that a window as wide as its menus never shows.
class DeferredIconStyle : public QProxyStyle
{
public:
    explicit DeferredIconStyle(const QString &baseStyleName);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;
};

// Makes the application's style a DeferredIconStyle over the style it has. Call it once
// the application object exists and before the first window is made.
void installDeferredIconStyle();
