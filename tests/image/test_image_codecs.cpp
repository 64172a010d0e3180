/*
 * Tests the image loading and saving code by two paths. The ImageFiles fixture writes bytes into a
 * scratch folder and calls LoadRgbaImageFromFile, which reports through a message string.
 * DecodeImageMemory takes a buffer, a TImageFileKind and TImageSizeLimits, and returns a
 * TImageDecodeResult holding a status, a reason, the image and work counters. The cases cover
 * round trips through the writers, each PNG colour type, JPEG colour spaces and reduced decoding,
 * many BMP layouts and run-length data. They also cover missing, oversize, truncated, corrupt and
 * endless files, most checked against their exact wording.
 */
#include "image/uImageCodecs.h"
#include "image/uTextureRipperImage.h"
#include "tests/image/bmp_forms.h"
#include "tests/image/crafted_image_files.h"
#include "tests/ripper/ripper_test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace RipperTest;

namespace {

// The file loader puts this before a codec's reason, while DecodeImageMemory returns the reason
// bare, as the interlaced test shows by comparing both. A missing file, an unsupported extension,
// a size past the limits or an image with no usable pixels is reported without it.
const std::string DecodeFailedPrefix = "The image could not be decoded: ";

class ImageFiles : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each test writes into its own TScratchDir, and
    // Dir.File joins a name onto it.
    TScratchDir Dir;

    // Loads a file written from Bytes; Message receives the loader's text.
    std::unique_ptr<TRgbaImage> LoadBytes(const std::string& Name, const TBytes& Bytes,
                                          std::string& Message)
    {
        // The extension of Name picks the decoder, so a test chooses the format by the name it
        // passes. "photo.bmp" holding PNG bytes is decoded as a BMP.
        WriteBytes(Dir.File(Name), Bytes);
        return LoadRgbaImageFromFile(Dir.File(Name), Message);
    }

    // Expects success and an empty message. A failed EXPECT does not stop the test, so the result
    // can still be null; callers ASSERT_TRUE before they use it.
    std::unique_ptr<TRgbaImage> LoadOk(const std::string& Name, const TBytes& Bytes)
    {
        std::string message;
        auto image = LoadBytes(Name, Bytes, message);
        EXPECT_TRUE(image) << message;
        EXPECT_EQ(message, "");
        return image;
    }
};

// Round trips through our writers keep every pixel, opaque or not.
TEST_F(ImageFiles, PngAndBmpRoundTrips)
{
    // Both an opaque and a translucent pattern go through each writer, so alpha lost in either
    // format shows as a pixel mismatch.
    for (bool alpha : {false, true}) {
        const TRgbaImage image = PatternImage(5, 3, alpha);
        for (const char* name : {"round.png", "round.bmp"}) {
            const std::string file = Dir.File(name);
            std::string message;
            const bool png = std::string(name).ends_with(".png");
            const bool saved = png ? TRgbaImage::SaveToPngFile(&image, file, message)
                                   : TRgbaImage::SaveToBmpFile(&image, file, message);
            ASSERT_TRUE(saved) << message;
            auto loaded = LoadRgbaImageFromFile(file, message);
            ASSERT_TRUE(loaded) << name << ": " << message;
            ExpectSamePixels(image, *loaded);
        }
    }
}

TEST_F(ImageFiles, SavingWidensChannelsExactly)
{
    // The three pixels hold the lowest, a middle and the highest value in every channel, alpha
    // included, so any rounding or scaling while channels are stored shows up after the PNG round
    // trip.
    TRgbaImage image(3, 1);
    image.SetPixel(0, 0, MakeRgbaPixel(0, 0, 0, 0));
    image.SetPixel(1, 0, MakeRgbaPixel(128, 128, 128, 128));
    image.SetPixel(2, 0, MakeRgbaPixel(255, 255, 255, 255));
    std::string message;
    ASSERT_TRUE(TRgbaImage::SaveToPngFile(&image, Dir.File("w.png"), message)) << message;
    auto loaded = LoadRgbaImageFromFile(Dir.File("w.png"), message);
    ASSERT_TRUE(loaded) << message;
    ExpectSamePixels(image, *loaded);
}

TEST_F(ImageFiles, SaveFailuresReportAndLeaveNoFile)
{
    // Each refusal returns false with a fixed message: a null image, an image of zero width, and a
    // path whose folder does not exist. The zero-width case must also leave no file behind.
    std::string message;
    EXPECT_FALSE(TRgbaImage::SaveToPngFile(nullptr, Dir.File("none.png"), message));
    EXPECT_EQ(message, "There is no output image to save.");
    EXPECT_FALSE(TRgbaImage::SaveToBmpFile(nullptr, Dir.File("none.bmp"), message));
    EXPECT_EQ(message, "There is no output image to save.");

    const TRgbaImage empty(0, 4);
    EXPECT_FALSE(TRgbaImage::SaveToPngFile(&empty, Dir.File("empty.png"), message));
    EXPECT_EQ(message, "The image has no pixels to save.");
    EXPECT_FALSE(std::filesystem::exists(Dir.File("empty.png")));

    const TRgbaImage image = PatternImage(4, 4, false);
    const std::string missingFolder = Dir.File("no/such/folder/out.png");
    EXPECT_FALSE(TRgbaImage::SaveToPngFile(&image, missingFolder, message));
    EXPECT_TRUE(message.starts_with("The file could not be created: ")) << message;
}

TEST_F(ImageFiles, SixteenBitPngKeepsHighByte)
{
    // One RGBA pixel with 16-bit channels 0x12FF, 0xFFFF, 0x0080, 0xFF00.
    const TBytes row = {0x12, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x00};
    // Each 16-bit channel keeps only its high byte. 0x12FF gives 0x12, where dividing by 257 and
    // rounding would give 0x13, and 0x0080 gives 0x00.
    auto image = LoadOk("deep.png", EncodePngRaw(1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {row}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetPixel(0, 0), MakeRgbaPixel(0x12, 0xFF, 0x00, 0xFF));
}

TEST_F(ImageFiles, PngColourTypesExpandToRgba)
{
    // Two-bit palette with a transparency entry for index 0.
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // At two bits per index, the byte 0b00011000 reads as indices 0, 1 and 2, then a padding 0.
    // Only index 0 has a transparency entry, so it takes alpha 0x80, and indices 1 and 2 stay
    // opaque.
    auto indexed = LoadOk(
        "pal.png", EncodePngRaw(3, 1, 2, PNG_COLOR_TYPE_PALETTE, {{0b00011000}}, palette, {0x80}));
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->GetPixel(0, 0), MakeRgbaPixel(255, 0, 0, 0x80));
    EXPECT_EQ(indexed->GetPixel(1, 0), MakeRgbaPixel(0, 255, 0, 255));
    EXPECT_EQ(indexed->GetPixel(2, 0), MakeRgbaPixel(0, 0, 255, 255));

    // At one bit, the set first bit is the grey maximum and widens to white, and the clear second
    // bit gives black, both opaque.
    auto bits = LoadOk("grey1.png", EncodePngRaw(2, 1, 1, PNG_COLOR_TYPE_GRAY, {{0b10000000}}));
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->GetPixel(0, 0), MakeRgbaPixel(255, 255, 255, 255));
    EXPECT_EQ(bits->GetPixel(1, 0), MakeRgbaPixel(0, 0, 0, 255));

    // The grey sample is copied into red, green and blue, and the second sample becomes alpha.
    auto greyAlpha = LoadOk("ga.png", EncodePngRaw(1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {{90, 30}}));
    ASSERT_TRUE(greyAlpha);
    EXPECT_EQ(greyAlpha->GetPixel(0, 0), MakeRgbaPixel(90, 90, 90, 30));

    // Each pixel encodes its own position as (x*20, y*20, 7), so a pixel that Adam7 deinterlacing
    // put in the wrong place carries the wrong numbers.
    std::vector<TBytes> rows;
    for (int y = 0; y < 9; ++y) {
        TBytes r;
        for (int x = 0; x < 9; ++x)
            r.insert(r.end(),
                     {static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 20), 7});
        rows.push_back(r);
    }
    auto interlaced =
        LoadOk("adam7.png", EncodePngRaw(9, 9, 8, PNG_COLOR_TYPE_RGB, rows, {}, {}, true));
    ASSERT_TRUE(interlaced);
    // Pixel (8, 5) must read 8*20 = 160 and 5*20 = 100, and pixel (3, 7) must read 60 and 140.
    EXPECT_EQ(interlaced->GetPixel(8, 5), MakeRgbaPixel(160, 100, 7, 255));
    EXPECT_EQ(interlaced->GetPixel(3, 7), MakeRgbaPixel(60, 140, 7, 255));
}

TEST_F(ImageFiles, JpegDecodesOpaqueWithUppercaseExtension)
{
    TBytes rgb;
    for (int i = 0; i < 16 * 16; ++i)
        rgb.insert(rgb.end(), {200, 100, 50});
    // The upper-case ".JPG" must still be recognised. JPEG is lossy, so colours get a tolerance of
    // 3, while alpha must be exactly opaque.
    auto colour = LoadOk("photo.JPG", EncodeJpeg(16, 16, false, rgb));
    ASSERT_TRUE(colour);
    ASSERT_EQ(colour->Width(), 16);
    ASSERT_EQ(colour->Height(), 16);
    const TRgbaPixel p = colour->GetPixel(9, 11);
    EXPECT_NEAR(PixelRed(p), 200, 3);
    EXPECT_NEAR(PixelGreen(p), 100, 3);
    EXPECT_NEAR(PixelBlue(p), 50, 3);
    EXPECT_EQ(PixelAlpha(p), 255);

    // A flat grey of 128 must come back exact and be copied into all three colour channels.
    auto grey = LoadOk("grey.jpeg", EncodeJpeg(8, 8, true, TBytes(64, 128)));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->GetPixel(3, 3), MakeRgbaPixel(128, 128, 128, 255));

    // Adobe CMYK is stored inverted: C' = 255, M' = Y' = 0, K' = 255 is pure red.
    TBytes cmyk;
    for (int i = 0; i < 64; ++i)
        cmyk.insert(cmyk.end(), {255, 0, 0, 255});
    auto red = LoadOk("cmyk.jpg", EncodeJpeg(8, 8, false, cmyk, true));
    ASSERT_TRUE(red);
    const TRgbaPixel r = red->GetPixel(4, 4);
    EXPECT_NEAR(PixelRed(r), 255, 3);
    EXPECT_NEAR(PixelGreen(r), 0, 3);
    EXPECT_NEAR(PixelBlue(r), 0, 3);
    EXPECT_EQ(PixelAlpha(r), 255);
}

TEST_F(ImageFiles, BmpLayoutsDecode)
{
    {  // 24 bits, bottom-up, rows padded to four bytes.
        // Each row of three 24-bit pixels is 9 bytes, padded to 12. Rows are stored bottom first
        // and each pixel as blue, green, red. So bytes 1, 2, 3 become (3, 2, 1) at (0, 1), and 16,
        // 17, 18 become (18, 17, 16) at (2, 0).
        TBmpSpec s{.Width = 3, .Height = 2};
        s.Pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0,   // bottom row
                    10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};  // top row
        auto image = LoadOk("b24.bmp", MakeBmp(s));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetPixel(0, 1), MakeRgbaPixel(3, 2, 1, 255));
        EXPECT_EQ(image->GetPixel(2, 0), MakeRgbaPixel(18, 17, 16, 255));
    }
    {  // 32 bits without bit fields, top-down: the fourth byte is not alpha.
        // A negative height stores the top row first, so the first four bytes land at (0, 0). The
        // zero fourth byte still gives alpha 255.
        TBmpSpec s{.Width = 1, .Height = -2, .BitCount = 32};
        s.Pixels = {1, 2, 3, 0, 4, 5, 6, 0};
        auto image = LoadOk("b32.bmp", MakeBmp(s));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetPixel(0, 0), MakeRgbaPixel(3, 2, 1, 255));
        EXPECT_EQ(image->GetPixel(0, 1), MakeRgbaPixel(6, 5, 4, 255));
    }
    {  // 8-bit palette of two colours.
        // Palette entries are stored as blue, green, red, reserved, so entry 0 is (10, 20, 30) and
        // entry 1 is (40, 50, 60). The row holds index 1, then index 0, padded to four bytes.
        TBmpSpec s{.Width = 2, .Height = 1, .BitCount = 8, .ColorsUsed = 2};
        s.Extra = {30, 20, 10, 0, 60, 50, 40, 0};
        s.Pixels = {1, 0, 0, 0};
        auto image = LoadOk("b8.bmp", MakeBmp(s));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetPixel(0, 0), MakeRgbaPixel(40, 50, 60, 255));
        EXPECT_EQ(image->GetPixel(1, 0), MakeRgbaPixel(10, 20, 30, 255));
    }
    {  // 1 bit, nine pixels: the ninth sits in the second byte.
        // Pixels take bits from the most significant end. The first byte gives pixel 0 index 1
        // (white) and pixels 1 to 7 index 0 (black). The top bit of the second byte is pixel 8,
        // and the row is padded to four bytes.
        TBmpSpec s{.Width = 9, .Height = 1, .BitCount = 1};
        s.Extra = {0, 0, 0, 0, 255, 255, 255, 0};
        s.Pixels = {0b10000000, 0b10000000, 0, 0};
        auto image = LoadOk("b1.bmp", MakeBmp(s));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetPixel(0, 0), MakeRgbaPixel(255, 255, 255, 255));
        EXPECT_EQ(image->GetPixel(1, 0), MakeRgbaPixel(0, 0, 0, 255));
        EXPECT_EQ(image->GetPixel(8, 0), MakeRgbaPixel(255, 255, 255, 255));
    }
    {  // 16 bits, 5-5-5.
        TBmpSpec s{.Width = 2, .Height = 1, .BitCount = 16};
        // The little-endian words 0x7C00 and 0x001F set all five red bits and all five blue bits,
        // and a full five-bit field must widen to 255.
        s.Pixels = {0x00, 0x7C, 0x1F, 0x00};
        auto image = LoadOk("b16.bmp", MakeBmp(s));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetPixel(0, 0), MakeRgbaPixel(255, 0, 0, 255));
        EXPECT_EQ(image->GetPixel(1, 0), MakeRgbaPixel(0, 0, 255, 255));
    }
    {  // 32 bits with an alpha mask in a V4 header.
        TBmpSpec s{.Width = 1, .Height = 1, .BitCount = 32, .Compression = 3, .HeaderSize = 108};
        s.Pixels = {0x33, 0x22, 0x11, 0x44};
        TBytes file = MakeBmp(s);
        // The V4 header starts at file offset 14, so its red, green, blue and alpha masks sit at
        // 54, 58, 62 and 66. The pixel word 0x44112233 then splits into red 0x11, green 0x22, blue
        // 0x33 and alpha 0x44.
        Put32(file, 54, 0x00FF0000);
        Put32(file, 58, 0x0000FF00);
        Put32(file, 62, 0x000000FF);
        Put32(file, 66, 0xFF000000);
        auto image = LoadOk("b32a.bmp", file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetPixel(0, 0), MakeRgbaPixel(0x11, 0x22, 0x33, 0x44));
    }
}

TEST(ImageSizeCheck, LimitsOfTheDecodedSize)
{
    const TImageSizeLimits limits;
    struct TCase {
        std::int64_t W, H;
        TImageDecodeStatus Expected;
    };
    // With the default limits, 16384 x 4096 at four bytes a pixel is 268,435,456 bytes, exactly
    // 256 MB, and passes. 16385 on either side fails on the side alone. 8192 x 8193 is within the
    // sides but 32,768 bytes over. A zero side gives NoPixels even when the other side is past the
    // limit.
    const TCase cases[] = {
        {16384, 4096, TImageDecodeStatus::Ok},  // exactly 256 MB
        {16385, 1, TImageDecodeStatus::TooLarge},
        {1, 16385, TImageDecodeStatus::TooLarge},
        {8192, 8193, TImageDecodeStatus::TooLarge},
        {0, 5, TImageDecodeStatus::NoPixels},
        {5, 0, TImageDecodeStatus::NoPixels},
        {0, 60000, TImageDecodeStatus::NoPixels},
        {1, 1, TImageDecodeStatus::Ok},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CheckImageSize(c.W, c.H, limits), c.Expected) << c.W << " x " << c.H;
}

TEST_F(ImageFiles, LoaderChecksExistenceBeforeExtension)
{
    std::string message;
    // A missing file and a folder both get the existence message, even with an unsupported
    // extension. Only a real ".gif" file reaches the format message, which carries no decode
    // prefix.
    EXPECT_FALSE(LoadRgbaImageFromFile(Dir.File("missing.gif"), message));
    EXPECT_EQ(message, "The image file does not exist.");
    std::filesystem::create_directory(Dir.File("folder.png"));
    EXPECT_FALSE(LoadRgbaImageFromFile(Dir.File("folder.png"), message));
    EXPECT_EQ(message, "The image file does not exist.");
    EXPECT_FALSE(LoadBytes("photo.gif", {'G', 'I', 'F', '8', '9', 'a'}, message));
    EXPECT_EQ(message, "The selected file is not a supported PNG, JPEG, or BMP image.");
}

// Oversized headers are refused from the header alone: none of these files holds pixels.
// The message names the limit the image broke and the image's size.
TEST_F(ImageFiles, OversizeHeadersAreRefusedBeforeDecoding)
{
    TBytes jpeg = EncodeJpeg(8, 8, true, TBytes(64, 0));
    // The 8 x 8 JPEG is given a header that claims 20000 x 20000, so its data could never supply
    // the pixels and the refusal must come from the header.
    PatchJpegSize(jpeg, 20000, 20000);
    TBmpSpec bmp{.Width = 60000, .Height = -60000};
    // Every side refusal ends with this text. A byte refusal gives the decoded size in MB of
    // 1,048,576 bytes, rounded up to hundredths: 8192 x 8193 x 4 is 256.03125 MB, shown as 256.04.
    // A whole value such as 512 is shown bare.
    const std::string side = "pixels; at most 16384 pixels a side can be opened.";
    const struct {
        const char* Name;
        TBytes Bytes;
        std::string Message;
    } files[] = {
        {"huge.png", PngHeaderOnly(60000, 60000), "The image is 60000 x 60000 " + side},
        {"panorama.png", PngHeaderOnly(20000, 1500), "The image is 20000 x 1500 " + side},
        {"wide.png", PngHeaderOnly(16385, 1), "The image is 16385 x 1 " + side},
        {"tall.png", PngHeaderOnly(64, 16385), "The image is 64 x 16385 " + side},
        {"wide.jpg", jpeg, "The image is 20000 x 20000 " + side},
        {"huge.bmp", MakeBmp(bmp), "The image is 60000 x 60000 " + side},
        // Within the sides, past 256 MB (exactly 256 MB opens): 268,468,224 bytes.
        {"square.png", PngHeaderOnly(8192, 8193),
         "The image is 8192 x 8193 pixels, 256.04 MB decoded; at most 256 MB of decoded pixels "
         "can be opened."},
        {"strip.png", PngHeaderOnly(16384, 5000),
         "The image is 16384 x 5000 pixels, 312.50 MB decoded; at most 256 MB of decoded "
         "pixels can be opened."},
        {"even.png", PngHeaderOnly(16384, 8192),
         "The image is 16384 x 8192 pixels, 512 MB decoded; at most 256 MB of decoded pixels "
         "can be opened."},
    };
    for (const auto& f : files) {
        std::string message;
        EXPECT_FALSE(LoadBytes(f.Name, f.Bytes, message)) << f.Name;
        EXPECT_EQ(message, f.Message) << f.Name;
    }
    // A size within the limits gets past the header and fails on the missing pixels.
    TBmpSpec limit{.Width = 16384, .Height = 4096};
    std::string message;
    // 16384 x 4096 is the largest size the byte limit lets through. Getting the BMP decoder's
    // truncation reason proves that the limit includes its boundary.
    EXPECT_FALSE(LoadBytes("limit.bmp", MakeBmp(limit), message));
    EXPECT_EQ(message, DecodeFailedPrefix + "The BMP file is truncated.");
}

TEST_F(ImageFiles, TruncatedAndCorruptFilesAreRefused)
{
    const TRgbaImage pattern = PatternImage(64, 64, true);
    std::string message;
    ASSERT_TRUE(TRgbaImage::SaveToPngFile(&pattern, Dir.File("full.png"), message));
    ASSERT_TRUE(TRgbaImage::SaveToBmpFile(&pattern, Dir.File("full.bmp"), message));
    // The saved files are read back so that each can be cut or altered in memory.
    const TBytes png = ReadBytes(Dir.File("full.png"));
    const TBytes bmp = ReadBytes(Dir.File("full.bmp"));
    TBytes rgb;
    for (int i = 0; i < 64 * 64; ++i)
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7), 3});
    const TBytes jpeg = EncodeJpeg(64, 64, false, rgb);

    // Keeps the first half of the bytes, rounding down.
    const auto half = [](const TBytes& b) { return TBytes(b.begin(), b.begin() + b.size() / 2); };
    struct TCase {
        const char* Name;
        TBytes Bytes;
        std::string Reason;  // empty: any reason from the codec
    };
    TBytes badCrc = png;
    // XOR with 0x5A changes one byte in the middle of the saved PNG, so the chunk holding it no
    // longer matches its CRC. The exact reason is left to the codec.
    badCrc[png.size() / 2] ^= 0x5A;
    const TCase cases[] = {
        {"half.png", half(png), "The PNG file is truncated."},
        {"half.jpg", half(jpeg), "The JPEG file is truncated."},
        {"half.bmp", half(bmp), "The BMP file is truncated."},
        {"tiny.bmp", {'B', 'M', 0, 0}, "The BMP file is truncated."},
        {"noise.png", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "The file is not a PNG image."},
        {"noise.bmp",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         "The file is not a BMP image."},
        {"noise.jpg", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, ""},
        {"empty.png", {}, "The file is not a PNG image."},
        {"crc.png", badCrc, ""},
        {"photo.bmp", png,
         "The file is not a BMP image."},  // wrong extension: decoded by extension
    };
    for (const TCase& c : cases) {
        EXPECT_FALSE(LoadBytes(c.Name, c.Bytes, message)) << c.Name;
        // Whatever the failure, the file loader reports the prefix followed by a non-empty reason.
        // The exact reason is compared only where a case gives one.
        ASSERT_TRUE(message.starts_with(DecodeFailedPrefix)) << c.Name << ": " << message;
        EXPECT_GT(message.size(), DecodeFailedPrefix.size()) << c.Name;
        if (!c.Reason.empty()) {
            EXPECT_EQ(message, DecodeFailedPrefix + c.Reason) << c.Name;
        }
    }
}

TEST_F(ImageFiles, BmpOddities)
{
    std::string message;
    // A zero width gets the no-pixels message without the decode prefix, as the size refusals do.
    TBmpSpec empty{.Width = 0, .Height = 3};
    EXPECT_FALSE(LoadBytes("empty.bmp", MakeBmp(empty), message));
    EXPECT_EQ(message, "The image has no usable pixels.");

    // Compression 4 means JPEG data inside the BMP, and the message quotes that number.
    TBmpSpec jpegInside{.Width = 2, .Height = 2, .BitCount = 24, .Compression = 4};
    EXPECT_FALSE(LoadBytes("jpeginside.bmp", MakeBmp(jpegInside), message));
    EXPECT_EQ(message, DecodeFailedPrefix + "The BMP compression (4) is not supported.");

    // A negative height means top-down storage, but a negative width is an invalid header.
    TBmpSpec negativeWidth{.Width = -4, .Height = 3};
    EXPECT_FALSE(LoadBytes("neg.bmp", MakeBmp(negativeWidth), message));
    EXPECT_EQ(message, DecodeFailedPrefix + "The BMP header is invalid.");
}

// What common tools write: each form decodes to the pixels of the same picture stored
// plainly, and the plain one to the picture itself.
TEST_F(ImageFiles, BmpFormsDecodeToThePictureStoredPlainly)
{
    // The plain forms with 2 and 16 colours are checked pixel by pixel against the picture's
    // palette colours. Each other form is then compared with the plain form of the same colour
    // count, so this one check anchors all of them.
    for (const int colours : {2, 16}) {
        auto plain = LoadOk("plain.bmp", BmpForms::PlainForm(colours));
        ASSERT_TRUE(plain);
        for (int y = 0; y < BmpForms::kHeight; ++y)
            for (int x = 0; x < BmpForms::kWidth; ++x) {
                const BmpForms::TColour c =
                    BmpForms::PaletteColour(BmpForms::PictureIndex(x, y, colours));
                ASSERT_EQ(plain->GetPixel(x, y), MakeRgbaPixel(c.R, c.G, c.B, 255))
                    << x << "," << y;
            }
    }
    for (const BmpForms::TNamedLayout& form : BmpForms::FormLayouts()) {
        SCOPED_TRACE(form.Name);
        // Both files are written again on each pass, and SCOPED_TRACE names the form in any
        // failure.
        auto plain = LoadOk("plain.bmp", BmpForms::PlainForm(form.Layout.Colours));
        auto image = LoadOk("form.bmp", BmpForms::MakeForm(form.Layout));
        ASSERT_TRUE(plain && image);
        ExpectSamePixels(*plain, *image);
    }
}

// Run-length data that lies: runs past their row are cut there, a delta past the picture
// ends it, pixels it skips stay transparent black; data that ends inside the picture, or is
// far too short for the size claimed, is refused with the reason, before any pixels are
// taken for the latter.
TEST(BmpRunLengths, HostileDataIsBoundedAndRefusalsSayWhy)
{
    // Builds an 8-bit run-length BMP. It has a 14-byte file header and a 40-byte info header with
    // one plane (byte 26), 8 bits (byte 28) and compression 1 (byte 30), then 256 palette entries,
    // then Data. The height is positive, so the first row of data is the bottom row.
    const auto rle8 = [](int Width, int Height, const TBytes& Data) {
        BmpForms::TBytes b(14 + 40, 0);
        b[0] = 'B';
        b[1] = 'M';
        BmpForms::Put32(b, 14, 40);
        BmpForms::Put32(b, 18, static_cast<uint32_t>(Width));
        BmpForms::Put32(b, 22, static_cast<uint32_t>(Height));
        b[26] = 1;
        b[28] = 8;
        b[30] = 1;
        for (int i = 0; i < 256; ++i)
            b.insert(b.end(), {static_cast<uint8_t>(i), 0, 0, 0});  // index i is blue i
        // The pixel data offset at byte 10 is set only after the palette is added, so it points
        // just past the palette.
        BmpForms::Put32(b, 10, static_cast<uint32_t>(b.size()));
        b.insert(b.end(), Data.begin(), Data.end());
        return b;
    };
    // Zero is transparent black, the value of each pixel the data never writes.
    const TRgbaPixel none = 0;
    const auto blue = [](int i) { return MakeRgbaPixel(0, 0, i, 255); };
    struct TCase {
        const char* Name;
        TBytes File;
        std::vector<TRgbaPixel> Pixels;  // top row first; empty: refused
        std::string Message;
    };
    // In the data, (n, i) paints n pixels of index i. (0, 0) ends a row, (0, 1) ends the picture,
    // (0, 2, dx, dy) moves, and (0, n) with n of 3 or more is followed by n literal indices. In
    // the first case, 200 pixels of index 7 fill only the bottom row's two, and one index 9 starts
    // the top row.
    const TCase cases[] = {
        {"encoded run past the row",
         rle8(2, 2, {200, 7, 0, 0, 1, 9, 0, 1}),
         {blue(9), none, blue(7), blue(7)},
         ""},
        {"literal run past the row", rle8(2, 1, {0, 4, 1, 2, 3, 4, 0, 1}), {blue(1), blue(2)}, ""},
        {"delta past the picture",
         rle8(2, 2, {1, 5, 0, 2, 255, 255, 3, 3, 0, 1}),
         {none, none, blue(5), none},
         ""},
        {"delta within it",
         rle8(3, 2, {0, 2, 1, 1, 1, 8, 0, 1}),
         {none, blue(8), none, none, none, none},
         ""},
        {"no end of picture after the last row", rle8(1, 1, {1, 3, 0, 0}), {blue(3)}, ""},
        {"data ends inside the picture",
         rle8(2, 2, {0, 3, 1, 2}),
         {},
         "The BMP file is truncated: its run-length data ends inside the picture."},
        {"far too short for its size",
         rle8(8192, 8192, TBytes(64, 0)),
         {},
         "The BMP file is truncated."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TImageDecodeResult r =
            DecodeImageMemory(c.File.data(), c.File.size(), TImageFileKind::Bmp, {});
        // A refusal must also report no decoded pixels. For the 8192 x 8192 header with 64 bytes
        // of data, this shows the refusal came before any pixels were taken.
        if (c.Pixels.empty()) {
            EXPECT_EQ(r.Status, TImageDecodeStatus::DecodeFailed);
            EXPECT_EQ(r.Message, c.Message);
            EXPECT_EQ(r.DecodedPixels, 0u);
            continue;
        }
        ASSERT_EQ(r.Status, TImageDecodeStatus::Ok) << r.Message;
        // Pixels() is copied into a flat vector and compared in the order the cases list them, top
        // row first.
        const std::vector<TRgbaPixel> pixels(r.Image->Pixels().begin(), r.Image->Pixels().end());
        EXPECT_EQ(pixels, c.Pixels);
    }
}

TEST(ImageMemory, DecodesFromMemoryWithLimitsOfTheCaller)
{
    const TRgbaImage pattern = PatternImage(6, 4, true);
    TScratchDir dir;
    std::string message;
    ASSERT_TRUE(TRgbaImage::SaveToPngFile(&pattern, dir.File("m.png"), message));
    const TBytes bytes = ReadBytes(dir.File("m.png"));

    TImageDecodeResult r = DecodeImageMemory(bytes.data(), bytes.size(), TImageFileKind::Png, {});
    ASSERT_EQ(r.Status, TImageDecodeStatus::Ok) << r.Message;
    ExpectSamePixels(pattern, *r.Image);

    // The texture registry's looser side limit, tighter byte limit: the caller decides.
    const TImageSizeLimits small{.MaxSide = 1 << 30, .MaxBytes = 6 * 4 * 4 - 1};
    r = DecodeImageMemory(bytes.data(), bytes.size(), TImageFileKind::Png, small);
    EXPECT_EQ(r.Status, TImageDecodeStatus::TooLarge);
    EXPECT_FALSE(r.Image);

    // A null buffer of size zero is a decode failure with a reason, not a size refusal.
    r = DecodeImageMemory(nullptr, 0, TImageFileKind::Jpeg, {});
    EXPECT_EQ(r.Status, TImageDecodeStatus::DecodeFailed);
    EXPECT_FALSE(r.Message.empty());
}

}  // namespace

namespace {
// Offset of the last marker Code (0xFF, Code) in Jpeg.
std::size_t LastMarker(const TBytes& Jpeg, std::uint8_t Code)
{
    // i-- > 0 tests and then decrements, so the first index examined is size - 2 and i + 1 stays
    // in range. The scan runs backwards, so it finds the last match.
    for (std::size_t i = Jpeg.size() - 1; i-- > 0;)
        if (Jpeg[i] == 0xFF && Jpeg[i + 1] == Code)
            return i;
    // Zero means not found, and callers assert a result above zero.
    return 0;
}
}  // namespace

TEST_F(ImageFiles, JpegDataCutShortBeforeItsEndMarkerIsRefused)
{
    TBytes rgb;
    for (int i = 0; i < 64 * 64; ++i)
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7), 3});
    const TBytes baseline = EncodeJpeg(64, 64, false, rgb);
    const TBytes progressive = EncodeProgressiveJpeg(64, 64);
    // The whole progressive file must decode, so the failures below come from the cut alone.
    LoadOk("whole.jpg", progressive);
    for (const TBytes* whole : {&baseline, &progressive}) {
        // The compressed data of the last scan stops half way; the end marker follows.
        const std::size_t sos = LastMarker(*whole, 0xDA);
        ASSERT_GT(sos, 0u);
        // Keeps bytes up to half way between the last start-of-scan marker and the end of the
        // file, so the cut falls inside that scan's data. Then it adds an end-of-image marker.
        TBytes cut(whole->begin(), whole->begin() + (sos + whole->size()) / 2);
        cut.insert(cut.end(), {0xFF, 0xD9});
        std::string message;
        EXPECT_FALSE(LoadBytes("cut.jpg", cut, message));
        EXPECT_EQ(message, DecodeFailedPrefix + "The JPEG file is truncated.");
    }
}

TEST_F(ImageFiles, JpegWithEndlessScansIsRefusedQuickly)
{
    const TBytes progressive = EncodeProgressiveJpeg(256, 256);
    // The last scan repeated, as a small hostile file does thousands of times.
    const std::size_t sos = LastMarker(progressive, 0xDA);
    const std::size_t eoi = LastMarker(progressive, 0xD9);
    ASSERT_GT(eoi, sos);
    // Keeps everything before the end-of-image marker, appends the last scan, from its marker up
    // to that end marker, 2000 more times, and closes with the end marker. That is far past the
    // refused count of 100 scans.
    TBytes looped(progressive.begin(), progressive.begin() + eoi);
    for (int i = 0; i < 2000; ++i)
        looped.insert(looped.end(), progressive.begin() + sos, progressive.begin() + eoi);
    looped.insert(looped.end(), {0xFF, 0xD9});
    std::string message;
    EXPECT_FALSE(LoadBytes("loop.jpg", looped, message));
    EXPECT_EQ(message, DecodeFailedPrefix + "The JPEG file has more than 100 scans; it is "
                                            "refused as too slow to decode.");
}

TEST_F(ImageFiles, InterlacedPngOfOneRowOrColumnDecodes)
{
    // Some interlace passes of such images hold no pixels at all.
    const struct {
        int W, H;
    } sizes[] = {{1, 1}, {1, 5}, {5, 1}, {2, 3}, {3, 9}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.W) + " x " + std::to_string(s.H));
        std::vector<TBytes> rows;
        for (int y = 0; y < s.H; ++y) {
            TBytes r;
            for (int x = 0; x < s.W; ++x)
                r.insert(r.end(),
                         {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 20), 9});
            rows.push_back(r);
        }
        auto image =
            LoadOk("i.png", EncodePngRaw(s.W, s.H, 8, PNG_COLOR_TYPE_RGB, rows, {}, {}, true));
        ASSERT_TRUE(image);
        // The bottom-right pixel must hold the values its position encodes: for 3 x 9 that is (80,
        // 160, 9).
        EXPECT_EQ(image->GetPixel(s.W - 1, s.H - 1),
                  MakeRgbaPixel((s.W - 1) * 40, (s.H - 1) * 20, 9, 255));
    }
}

// An interlaced PNG whose compressed data ends before its last pass (after the first, after
// six of seven, or with none), IEND following, is refused as truncated, as a cut
// non-interlaced one is, whatever the size; the image whose later passes hold no pixel
// at all is whole.
TEST_F(ImageFiles, InterlacedPngEndingBeforeItsLastPassIsRefused)
{
    // Returns how many Adam7 passes must be present. kStart holds each pass's first column and
    // row, and a pass holds pixels only when the width exceeds that column and the height exceeds
    // that row. For 1 x 1 the result is 1, for 2 x 1 it is 6, since pass six starts at column 1,
    // and for any height of 2 or more it is 7.
    const auto passesWithPixels = [](uint32_t W, uint32_t H) {
        static const uint32_t kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0},
                                              {0, 2}, {1, 0}, {0, 1}};
        int last = 0;
        for (int p = 0; p < 7; ++p)
            if (W > kStart[p][0] && H > kStart[p][1])
                last = p + 1;
        return last;
    };
    // Every shape up to two blocks of eight, so that each pass is empty for some.
    const uint32_t sides[] = {1, 2, 3, 4, 5, 7, 8, 9, 16};
    for (const uint32_t w : sides) {
        for (const uint32_t h : sides) {
            for (const int passes : {0, 1, 2, 6, 7}) {
                SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", " +
                             std::to_string(passes) + " passes");
                const TBytes png = InterlacedPngOfPasses(w, h, passes);
                const TImageDecodeResult r =
                    DecodeImageMemory(png.data(), png.size(), TImageFileKind::Png, {});
                std::string message;
                const auto image = LoadBytes("cut.png", png, message);
                // If the data holds at least the passes that carry pixels, the image is whole and
                // its corner pixel is 0x80 in all four channels. Otherwise both paths refuse it as
                // truncated, and only the file path adds the prefix.
                if (passes >= passesWithPixels(w, h)) {
                    EXPECT_EQ(r.Status, TImageDecodeStatus::Ok) << r.Message;
                    ASSERT_TRUE(image) << message;
                    EXPECT_EQ(image->GetPixel(static_cast<int>(w) - 1, static_cast<int>(h) - 1),
                              MakeRgbaPixel(0x80, 0x80, 0x80, 0x80));
                } else {
                    EXPECT_EQ(r.Status, TImageDecodeStatus::DecodeFailed);
                    EXPECT_EQ(r.Message, "The PNG file is truncated.");
                    EXPECT_FALSE(image);
                    EXPECT_EQ(message, DecodeFailedPrefix + "The PNG file is truncated.");
                }
            }
        }
    }
}

TEST_F(ImageFiles, DecodeWorkIsReportedAndBoundedByTheCaller)
{
    const TRgbaImage pattern = PatternImage(6, 4, true);
    TScratchDir dir;
    std::string message;
    ASSERT_TRUE(TRgbaImage::SaveToPngFile(&pattern, dir.File("w.png"), message));
    const TBytes png = ReadBytes(dir.File("w.png"));
    const TBytes jpeg = EncodeProgressiveJpeg(32, 16);
    const struct {
        const char* Name;
        const TBytes* Bytes;
        TImageFileKind Kind;
        // Pointers to members let one loop read each format's work counter and set its matching
        // limit: inflated bytes for PNG, scan pixels for JPEG.
        std::uint64_t TImageDecodeResult::*Spent;
        std::uint64_t TImageSizeLimits::*Limit;
    } cases[] = {
        {"png", &png, TImageFileKind::Png, &TImageDecodeResult::InflatedBytes,
         &TImageSizeLimits::MaxInflatedBytes},
        {"jpeg", &jpeg, TImageFileKind::Jpeg, &TImageDecodeResult::ScanPixels,
         &TImageSizeLimits::MaxScanPixels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TImageDecodeResult r = DecodeImageMemory(c.Bytes->data(), c.Bytes->size(), c.Kind, {});
        ASSERT_EQ(r.Status, TImageDecodeStatus::Ok) << r.Message;
        const std::uint64_t spent = r.*c.Spent;
        EXPECT_GT(spent, 0u);
        TImageSizeLimits limits;
        // A limit equal to the work spent still decodes. One less is refused as TooLarge, with
        // OverBudget set and no image, so the limit includes its boundary.
        limits.*c.Limit = spent;
        r = DecodeImageMemory(c.Bytes->data(), c.Bytes->size(), c.Kind, limits);
        EXPECT_EQ(r.Status, TImageDecodeStatus::Ok) << r.Message;
        limits.*c.Limit = spent - 1;
        r = DecodeImageMemory(c.Bytes->data(), c.Bytes->size(), c.Kind, limits);
        EXPECT_EQ(r.Status, TImageDecodeStatus::TooLarge);
        EXPECT_TRUE(r.OverBudget);
        EXPECT_FALSE(r.Image);
    }
    // A progressive JPEG's work counts every scan.
    TImageDecodeResult r = DecodeImageMemory(jpeg.data(), jpeg.size(), TImageFileKind::Jpeg, {});
    // The JPEG counter is a whole multiple of the 32 x 16 = 512 image pixels, and more than five
    // of them, so its scans together count the image more than five times over.
    EXPECT_EQ(r.ScanPixels % (32 * 16), 0u);
    EXPECT_GT(r.ScanPixels / (32 * 16), 5u);
}

// A JPEG shown small comes out reduced straight from its coefficients, each side kept at
// least the asked size; other formats, and a JPEG too small to reduce, at their size.
TEST(ImageMemory, AJpegShownSmallIsDecodedReduced)
{
    // Reduction keeps each side at least ReduceToSide and stops at one eighth. For 1024 x 512
    // asked for 128 or 100, it stops at one quarter (256 x 128), since one eighth would give a
    // short side of 64. 2000 x 130 cannot halve without dropping below 128. 2048 x 2048 stops at
    // 256, though 128 would still meet the side. A side of 0 turns reduction off.
    struct TCase {
        std::uint32_t W, H;
        std::int32_t Side;
        std::int32_t OutW, OutH;
    } cases[] = {
        {1024, 512, 128, 256, 128}, {1024, 512, 100, 256, 128},  {1024, 512, 0, 1024, 512},
        {100, 100, 128, 100, 100},  {2000, 130, 128, 2000, 130}, {2048, 2048, 128, 256, 256},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " to " +
                     std::to_string(c.Side));
        TBytes rgb;
        for (std::uint32_t i = 0; i < c.W * c.H; ++i)
            rgb.insert(rgb.end(), {200, 100, 50});
        const TBytes jpeg = EncodeJpeg(c.W, c.H, false, rgb);
        TImageSizeLimits limits;
        limits.ReduceToSide = c.Side;
        const TImageDecodeResult r =
            DecodeImageMemory(jpeg.data(), jpeg.size(), TImageFileKind::Jpeg, limits);
        ASSERT_EQ(r.Status, TImageDecodeStatus::Ok) << r.Message;
        EXPECT_EQ(r.Image->Width(), c.OutW);
        EXPECT_EQ(r.Image->Height(), c.OutH);
        // DecodedPixels counts the reduced output, not the full frame.
        EXPECT_EQ(r.DecodedPixels, static_cast<std::uint64_t>(c.OutW) * c.OutH);
        // The source is one flat colour, so the reduced middle pixel must still be close to it.
        const TRgbaPixel middle = r.Image->GetPixel(c.OutW / 2, c.OutH / 2);
        EXPECT_NEAR(PixelRed(middle), 200, 3);
        EXPECT_NEAR(PixelGreen(middle), 100, 3);
        EXPECT_NEAR(PixelBlue(middle), 50, 3);
    }
}
