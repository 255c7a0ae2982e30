#include "main_window/screen_layout.h"

#include "platform/checked.h"

#include <algorithm>
#include <cmath>

int twipsToPixels(int twips)
{
    return int(std::lround(double(twips) / kTwipsPerPixel));
}

QRect twipsToPixels(const QRect &twips)
{
    return QRect(twipsToPixels(twips.left()), twipsToPixels(twips.top()),
        twipsToPixels(twips.width()), twipsToPixels(twips.height()));
}

ScreenLayout ComputeLayout(int W, int H, int zoneCount, int nameLength)
{
    ScreenLayout l;
    l.windowWidth = W > 8000 ? W + 550 : 8000;

    if (zoneCount <= 0) {
        l.windowHeight = H + 1850;
        l.zonesVisible = false;
    } else {
        l.perRow = std::max(1, int(checked::roundHalfEven(double(W) / 2300.0)));
        l.rows = zoneCount / l.perRow + (zoneCount % l.perRow != 0 ? 1 : 0);
        l.windowHeight = H + 1850 + l.rows * 1200;
        l.zonesVisible = true;
    }

    l.frame1 = QRect(90, 135, W + 220, H + 300);
    l.sitemap = QRect(90, 180, W, H);
    const int zonesHeight = l.zonesVisible ? l.rows * 1200 : 0;
    l.fraZones = QRect(90, l.frame1.top() + l.frame1.height() + 50, l.frame1.width(), zonesHeight);

    const int buttonsTop = l.frame1.top() + l.frame1.height() + zonesHeight + 100;
    l.cmdClose = QRect(l.windowWidth - 1800, buttonsTop, 1545, 420);
    l.cmdRefresh = QRect(90, buttonsTop, 1680, 420);
    l.lblFirmware = QRect(
        l.cmdRefresh.left() + l.cmdRefresh.width() + 100, l.cmdRefresh.top() + 100, 825, 225);
    l.txtFirmware = QRect(
        l.lblFirmware.left() + l.lblFirmware.width() + 100, l.lblFirmware.top() - 50, 1155, 315);
    // Placed 4100 left of the Close button and 5205 wide, the status line would
    // run on under the button, and in a window narrower than 9950 under the
    // firmware field too. It starts there or after the field, ends 100 before the
    // button and may wrap onto a second line within the buttons' height.
    const int statusLeft
        = std::max(l.cmdClose.left() - 4100, l.txtFirmware.left() + l.txtFirmware.width() + 100);
    const int statusRight = l.cmdClose.left() - 100;
    l.lblStatus
        = QRect(statusLeft, l.cmdClose.top() + 50, std::max(0, statusRight - statusLeft), 370);

    l.logo = QRect(l.sitemap.left() + W - 1550, l.sitemap.top() + 10, 1500, 315);
    l.lblUpdate = QRect(l.logo.left() - 3495 - 50, l.logo.top() + 20, 3495, 195);
    l.lblNaam = QRect(l.sitemap.left() + 25, l.logo.top(), 150 * nameLength, 375);
    l.lblinfo = QRect(l.frame1.left() + l.frame1.width() - 6250,
        l.frame1.top() + l.frame1.height() - 410, 6000, 195);

    int x = 60;
    int y = 150;
    for (int i = 1; i <= zoneCount; ++i) {
        l.zoneCaptions.emplace_back(x, y, 2040, 340);
        l.zoneDisplays.emplace_back(x, y + 400, 2050, 555);
        if (i % l.perRow == 0) {
            x = 60;
            y += 1200;
        } else {
            x += 2100;
        }
    }
    return l;
}

std::optional<MarkerPosition> DropPosition(float X, float Y, std::int16_t grabX, std::int16_t grabY)
{
    // Picture coordinates into panel coordinates: the picture stands at (90, 180)
    // in the panel; the vertical constant is 175.
    const float top = Y - (float(grabY) - 175.0f);
    const float left = X - (float(grabX) - 90.0f);
    try {
        return MarkerPosition { checked::toInt16(double(top)), checked::toInt16(double(left)) };
    } catch (const Failure &) {
        return std::nullopt;
    }
}
