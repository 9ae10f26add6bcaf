#pragma once
// The welcome banner's climb: each tick moves it up one pixel; when its top reaches
// exactly 0 it re-enters at the panel's height less the banner's 12 pixels. A panel
// of 12 pixels or less puts it at 0 or above the edge, where it never meets 0 again
// and so climbs out of sight for good.
constexpr int WelcomeBannerHeight = 12;

constexpr int nextBannerTop(int top, int panelHeight)
{
    const int moved = top - 1;
    return moved == 0 ? panelHeight - WelcomeBannerHeight : moved;
}
