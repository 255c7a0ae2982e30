#pragma once

#include <QRect>
#include <cstdint>
#include <optional>
#include <vector>

// Lengths on screen are twips: 1/1440 inch, 15 to a logical pixel.
constexpr int kTwipsPerPixel = 15;
int twipsToPixels(int twips);
QRect twipsToPixels(const QRect &twips);

// Where everything of the main window goes for a site-plan picture of W x H
// twips and `zoneCount` zones, in twips. Child positions are relative to the
// panel that holds them (Frame1: Sitemap, Logo, lblNaam, lblUpdate, lblinfo;
// FraZones: the zone captions and displays); the panels, buttons and labels
// of the window relative to its client area. The window's size is its outer
// size, frame, caption and menu bar included.
struct ScreenLayout
{
    int windowWidth = 0;
    int windowHeight = 0;
    int perRow = 0; // zone displays per row
    int rows = 0; // zone rows
    bool zonesVisible = false;

    QRect frame1, sitemap, fraZones;
    QRect cmdClose, cmdRefresh, lblFirmware, txtFirmware, lblStatus;
    QRect logo, lblUpdate, lblNaam, lblinfo;
    std::vector<QRect> zoneCaptions; // zone 1 first
    std::vector<QRect> zoneDisplays;
};

// `nameLength` is the number of characters of the location's name, which sets
// lblNaam's width.
//
// The status line stays clear of the firmware field and the Close button and may
// wrap onto a second line.
//
// A picture narrower than 1150 twips would give no displays per row; the zones
// then stand one per row. The zone cursor is kept in plain integers, so a very
// wide picture with many zones lays out instead of overflowing 16 bits.
ScreenLayout ComputeLayout(int W, int H, int zoneCount, int nameLength);

// A dragged marker's new top and left for a drop at X, Y inside the picture,
// grabbed at (grabX, grabY) inside the marker: the grabbed point lands under the
// drop point. Nothing when a value would not fit a 16-bit position.
struct MarkerPosition
{
    std::int16_t top = 0;
    std::int16_t left = 0;
};
std::optional<MarkerPosition> DropPosition(
    float X, float Y, std::int16_t grabX, std::int16_t grabY);
