#pragma once
// Window positions and sizes are kept and stored in twips; one screen pixel counts as 15 twips.

namespace app {

inline constexpr int kTwipsPerPixel = 15;

constexpr int twipsFromPixels(int pixels) {
    return pixels * kTwipsPerPixel;
}

// Nearest whole pixel (halves away from zero).
constexpr int pixelsFromTwips(int twips) {
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

} // namespace app
