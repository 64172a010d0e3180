#pragma once
// The orientation a camera records in a JPEG's Exif block (APP1), and the turn or mirror
// that shows the stored pixels the way the picture was taken.
#include <cstddef>
#include <cstdint>

// The orientation tag (0x0112) of IFD0 in an APP1 segment's data (the bytes after the
// segment's length, starting "Exif\0\0"): 1..8, or 0 when the data is not an Exif block,
// has no such tag, or is damaged anywhere the tag is looked for. Every read stays within
// the Size bytes given.
int ReadExifOrientation(const std::uint8_t* Data, std::size_t Size);

// Where the stored pixel (x, y) of a W x H image goes in the upright image, for the Exif
// orientations 1..8 (any other value leaves it in place). The upright image is H x W
// for 5..8 (see OrientationSwapsSides).
struct TOrientedPoint {
    std::int32_t X, Y;
};
constexpr bool OrientationSwapsSides(int Orientation)
{
    return Orientation >= 5 && Orientation <= 8;
}
constexpr TOrientedPoint OrientedPoint(int Orientation, std::int32_t x, std::int32_t y,
                                       std::int32_t W, std::int32_t H)
{
    switch (Orientation) {
    case 2:  // mirrored left to right
        return {W - 1 - x, y};
    case 3:  // turned half round
        return {W - 1 - x, H - 1 - y};
    case 4:  // mirrored top to bottom
        return {x, H - 1 - y};
    case 5:  // mirrored about the diagonal from the top left
        return {y, x};
    case 6:  // to be turned a quarter clockwise
        return {H - 1 - y, x};
    case 7:  // mirrored about the other diagonal
        return {H - 1 - y, W - 1 - x};
    case 8:  // to be turned a quarter anticlockwise
        return {y, W - 1 - x};
    default:
        return {x, y};
    }
}
