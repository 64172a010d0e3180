// A photograph comes out the way it was taken: the JPEG decoder turns or mirrors the
// stored pixels by the orientation in the file's Exif block, and ignores a block that is
// missing or damaged.
#include "image/uExifOrientation.h"
#include "image/uImageCodecs.h"
#include "image/uTextureRipperImage.h"
#include "tests/image/exif_blocks.h"
#include "tests/ripper/ripper_test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace RipperTest;
using namespace ExifBlocks;

namespace {

// The picture as it was taken: 3 x 2 blocks of 16 pixels (whole JPEG blocks of colour
// and of subsampled chroma, so the encoding keeps them flat), each its own colour.
constexpr int kBlock = 16;
constexpr int kUprightW = 3 * kBlock, kUprightH = 2 * kBlock;
const std::uint8_t kColours[6][3] = {{230, 30, 30},  {30, 200, 40},  {40, 60, 220},
                                     {240, 220, 40}, {220, 40, 210}, {30, 210, 220}};

const std::uint8_t* UprightColour(int x, int y)
{
    return kColours[(y / kBlock) * 3 + x / kBlock];
}

// Where the stored row 0 and column 0 lie in the picture as taken, by orientation: the
// table of the Exif standard ("0th row" / "0th column").
enum TEdge { Top, Bottom, Left, Right };
struct TStoredEdges {
    TEdge Row0, Column0;
};
const TStoredEdges kEdges[9] = {
    {},          {Top, Left},  {Top, Right},    {Bottom, Right}, {Bottom, Left},
    {Left, Top}, {Right, Top}, {Right, Bottom}, {Left, Bottom}};

// The upright pixel that stored pixel (sx, sy) shows: the stored row sy runs along the
// edge Row0 at distance sy from it, the stored column sx along Column0 at distance sx.
void UprightOf(int Orientation, int sx, int sy, int& x, int& y)
{
    const TStoredEdges e = kEdges[Orientation];
    const auto along = [&](TEdge Edge, int Distance, int& cx, int& cy) {
        switch (Edge) {
        case Top:
            cy = Distance;
            break;
        case Bottom:
            cy = kUprightH - 1 - Distance;
            break;
        case Left:
            cx = Distance;
            break;
        case Right:
            cx = kUprightW - 1 - Distance;
            break;
        }
    };
    along(e.Row0, sy, x, y);
    along(e.Column0, sx, x, y);
}

// The JPEG a camera held in that orientation would store: the picture turned or mirrored
// so that the orientation brings it back.
TBytes StoredJpeg(int Orientation)
{
    const bool swaps = Orientation >= 5;
    const int w = swaps ? kUprightH : kUprightW, h = swaps ? kUprightW : kUprightH;
    TBytes rgb(static_cast<std::size_t>(w) * h * 3);
    for (int sy = 0; sy < h; ++sy)
        for (int sx = 0; sx < w; ++sx) {
            int x = 0, y = 0;
            UprightOf(Orientation, sx, sy, x, y);
            const std::uint8_t* c = UprightColour(x, y);
            std::copy(c, c + 3, rgb.begin() + (static_cast<std::size_t>(sy) * w + sx) * 3);
        }
    return EncodeJpeg(w, h, false, rgb, false, false, 95);
}

// The image shows the upright picture: each block's inside (away from the edges, where
// the decoder's chroma smoothing blends neighbours) within JPEG's loss.
void ExpectUpright(const TRgbaImage& Image, const std::string& What)
{
    ASSERT_EQ(Image.Width(), kUprightW) << What;
    ASSERT_EQ(Image.Height(), kUprightH) << What;
    int wrong = 0;
    for (int y = 0; y < kUprightH; ++y)
        for (int x = 0; x < kUprightW; ++x) {
            if (x % kBlock < 3 || x % kBlock > kBlock - 4 || y % kBlock < 3 ||
                y % kBlock > kBlock - 4)
                continue;
            const TRgbaPixel p = Image.GetPixel(x, y);
            const std::uint8_t* c = UprightColour(x, y);
            if (std::abs(PixelRed(p) - c[0]) > 12 || std::abs(PixelGreen(p) - c[1]) > 12 ||
                std::abs(PixelBlue(p) - c[2]) > 12 || PixelAlpha(p) != 255)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << What;
}

TRgbaImage Decode(const TBytes& Jpeg)
{
    TImageDecodeResult r = DecodeImageMemory(Jpeg.data(), Jpeg.size(), TImageFileKind::Jpeg, {});
    EXPECT_EQ(r.Status, TImageDecodeStatus::Ok) << r.Message;
    return r.Image ? *r.Image : TRgbaImage();
}

}  // namespace

TEST(JpegOrientation, EachOfTheEightOrientationsDecodesUpright)
{
    for (int orientation = 1; orientation <= 8; ++orientation)
        for (bool bigEndian : {false, true}) {
            const TBytes jpeg =
                WithApp1(StoredJpeg(orientation),
                         ExifBlock({.Orientation = orientation, .BigEndian = bigEndian}));
            ExpectUpright(Decode(jpeg), "orientation " + std::to_string(orientation) +
                                            (bigEndian ? " MM" : " II"));
        }
    // Without a block, the stored picture is the upright one.
    ExpectUpright(Decode(StoredJpeg(1)), "no Exif block");
}

// The loader the ripper uses and the texture registry's decode see the same upright
// picture as the decoder: a portrait photograph from a phone, stored on its side.
TEST(JpegOrientation, APhotographTakenUprightLoadsUpright)
{
    TScratchDir dir;
    WriteBytes(dir.File("portrait.JPG"), WithApp1(StoredJpeg(6), ExifBlock({.Orientation = 6})));
    std::string message;
    std::unique_ptr<TRgbaImage> image = LoadRgbaImageFromFile(dir.File("portrait.JPG"), message);
    ASSERT_TRUE(image) << message;
    ExpectUpright(*image, "loaded");

    // A block after another APP1 segment (XMP comes first in some editors' files) counts.
    const TBytes xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0};
    ExpectUpright(Decode(WithApp1(WithApp1(StoredJpeg(8), ExifBlock({.Orientation = 8})), xmp)),
                  "after XMP");
}

// A damaged block is ignored: the pixels come out as stored, and its reading stays within
// the block (each is read from an allocation of exactly its size).
TEST(JpegOrientation, DamagedExifBlocksAreIgnored)
{
    const TBytes stored = StoredJpeg(1);  // upright as stored, so any turn would show
    for (const TDamaged& d : DamagedExifBlocks()) {
        std::unique_ptr<std::uint8_t[]> exact(
            new std::uint8_t[d.Data.size() + (d.Data.empty() ? 1 : 0)]);
        std::copy(d.Data.begin(), d.Data.end(), exact.get());
        EXPECT_EQ(ReadExifOrientation(exact.get(), d.Data.size()), 0) << d.Name;
        if (!d.Data.empty())
            ExpectUpright(Decode(WithApp1(stored, d.Data)), d.Name);
    }
    EXPECT_EQ(ReadExifOrientation(nullptr, 0), 0);
    // The good blocks they were made from do read.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const TBytes good = ExifBlock({.Orientation = orientation, .BigEndian = true});
        EXPECT_EQ(ReadExifOrientation(good.data(), good.size()), orientation);
    }
}

// An image past the limits is refused by the size it shows, the way it was taken.
TEST(JpegOrientation, ARefusedSizeIsNamedUpright)
{
    TBytes jpeg = EncodeJpeg(8, 8, true, TBytes(64, 0));
    PatchJpegSize(jpeg, 64, 20000);  // stored 64 wide and 20000 high
    const TBytes turned = WithApp1(jpeg, ExifBlock({.Orientation = 6}));
    TImageDecodeResult r =
        DecodeImageMemory(turned.data(), turned.size(), TImageFileKind::Jpeg, {});
    EXPECT_EQ(r.Status, TImageDecodeStatus::TooLarge);
    EXPECT_EQ(ImageTooLargeMessage(r.Width, r.Height, {}),
              "The image is 20000 x 64 pixels; at most 16384 pixels a side can be opened.");
}
