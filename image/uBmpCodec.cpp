// Our own BMP reader and writer. Reads uncompressed and bit-field images of 1, 4, 8,
// 16, 24 and 32 bits and run-length coded ones of 4 and 8 bits, with the OS/2, Windows 3
// and V2-V5 info headers, rows bottom-up or top-down. A 32-bit image without bit fields
// has no alpha channel.
#include "image/uImageCodecsInternal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

namespace ImageCodecDetail {
namespace {

constexpr std::uint32_t BiRgb = 0;
constexpr std::uint32_t BiRle8 = 1;
constexpr std::uint32_t BiRle4 = 2;
constexpr std::uint32_t BiBitFields = 3;
constexpr std::uint32_t BiAlphaBitFields = 6;

std::uint16_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One channel of a bit-field pixel, scaled to 0..255.
struct TChannelMask {
    std::uint32_t Mask = 0;
    int Shift = 0;
    std::uint32_t Max = 0;

    explicit TChannelMask(std::uint32_t M = 0) : Mask(M)
    {
        if (M == 0)
            return;
        Shift = std::countr_zero(M);
        Max = M >> Shift;
    }
    std::uint8_t Extract(std::uint32_t Pixel, std::uint8_t Absent) const
    {
        if (Mask == 0)
            return Absent;
        const std::uint64_t v = (Pixel & Mask) >> Shift;
        return static_cast<std::uint8_t>((v * 255 + Max / 2) / Max);
    }
};

struct TBmpInfo {
    std::int64_t Width = 0;
    std::int64_t Height = 0;  // positive: rows stored bottom-up
    bool TopDown = false;
    int BitCount = 0;
    std::uint32_t Compression = BiRgb;
    std::uint32_t ColorsUsed = 0;
    int PaletteEntrySize = 4;
    std::uint32_t Masks[4] = {};  // R, G, B, A
    bool HasMasks = false;
    std::uint32_t DataOffset = 0;
};

// Reads the file header, the info header and any masks after it.
std::string ReadBmpHeader(TByteSource& Source, TBmpInfo& Info)
{
    // Returns an empty string on success and otherwise the message to show. It leaves the source
    // just past the headers and any masks that follow them, which is where ReadPalette expects to
    // start reading.
    std::uint8_t file[14];
    if (Source.Read(file, 14) != 14)
        return "The BMP file is truncated.";
    if (file[0] != 'B' || file[1] != 'M')
        return "The file is not a BMP image.";
    Info.DataOffset = Le32(file + 10);

    std::uint8_t sizeBytes[4];
    if (Source.Read(sizeBytes, 4) != 4)
        return "The BMP file is truncated.";
    const std::uint32_t headerSize = Le32(sizeBytes);
    if (headerSize != 12 && (headerSize < 40 || headerSize > 124))
        return "The BMP header is not supported.";
    // The buffer is sized for the largest accepted header, and the size field is copied to its
    // front so the field offsets below count from the start of the info header. Fields past a
    // shorter header read as zero.
    std::array<std::uint8_t, 124> h{};
    Put32(h.data(), headerSize);
    if (Source.Read(h.data() + 4, headerSize - 4) != headerSize - 4)
        return "The BMP file is truncated.";

    std::int64_t height = 0;
    // The 12-byte OS/2 header has unsigned 16-bit sizes, 3-byte palette entries and no compression
    // field, so Compression keeps BiRgb.
    if (headerSize == 12) {
        Info.Width = Le16(h.data() + 4);
        height = Le16(h.data() + 6);
        Info.BitCount = Le16(h.data() + 10);
        Info.PaletteEntrySize = 3;
    } else {
        // The sizes are read as signed 32-bit values so that a negative height, which marks
        // top-down rows, keeps its sign.
        Info.Width = static_cast<std::int32_t>(Le32(h.data() + 4));
        height = static_cast<std::int32_t>(Le32(h.data() + 8));
        Info.BitCount = Le16(h.data() + 14);
        Info.Compression = Le32(h.data() + 16);
        Info.ColorsUsed = Le32(h.data() + 32);
    }
    Info.TopDown = height < 0;
    // For example, a file height of -100 gives TopDown true and Height 100.
    Info.Height = height < 0 ? -height : height;
    if (Info.Width < 0)
        return "The BMP header is invalid.";

    if (Info.Compression != BiRgb && Info.Compression != BiBitFields &&
        Info.Compression != BiAlphaBitFields && Info.Compression != BiRle8 &&
        Info.Compression != BiRle4)
        return "The BMP compression (" + std::to_string(Info.Compression) + ") is not supported.";
    const int bits = Info.BitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "The BMP bit depth (" + std::to_string(bits) + ") is not supported.";
    // RLE8 is accepted only on 8-bit pixels and RLE4 only on 4-bit pixels.
    if ((Info.Compression == BiRle8 && bits != 8) || (Info.Compression == BiRle4 && bits != 4))
        return "The BMP header is invalid: run-length coding of " + std::to_string(bits) +
               "-bit pixels.";

    if (Info.Compression == BiBitFields || Info.Compression == BiAlphaBitFields) {
        if (bits != 16 && bits != 32)
            return "The BMP header is invalid: bit fields on " + std::to_string(bits) +
                   "-bit pixels.";
        const int maskCount = Info.Compression == BiAlphaBitFields ? 4 : 3;
        // Headers of 52 bytes or more carry the R, G and B masks inside the header, and carry the
        // alpha mask only from 56 bytes on. With a 40-byte header, three or four masks follow the
        // header in the file.
        if (headerSize >= 52) {
            for (int i = 0; i < 4; ++i)
                Info.Masks[i] = (i < 3 || headerSize >= 56) ? Le32(h.data() + 40 + 4 * i) : 0;
        } else {
            std::uint8_t m[16];
            if (Source.Read(m, 4u * maskCount) != 4u * static_cast<unsigned>(maskCount))
                return "The BMP file is truncated.";
            for (int i = 0; i < maskCount; ++i)
                Info.Masks[i] = Le32(m + 4 * i);
        }
        Info.HasMasks = true;
    } else if (bits == 16) {
        // 16-bit pixels without bit fields use 5 bits per colour. The alpha mask stays 0, so these
        // pixels decode as opaque.
        Info.Masks[0] = 0x7C00;
        Info.Masks[1] = 0x03E0;
        Info.Masks[2] = 0x001F;
        Info.HasMasks = true;
    }
    return {};
}

std::string ReadPalette(TByteSource& Source, const TBmpInfo& Info, std::vector<TRgbaPixel>& Palette)
{
    // Images of 16, 24 and 32 bits have no palette, and the vector is left empty.
    if (Info.BitCount > 8)
        return {};
    // For example, 4 bits gives 16 entries. ColorsUsed 0 means a full palette, and ColorsUsed 5
    // reads 5 entries. The palette is always sized to the full 1 << bits, so any index a pixel can
    // hold is in range and unread entries are opaque black.
    const std::uint32_t maxColors = 1u << Info.BitCount;
    const std::uint32_t count =
        Info.ColorsUsed == 0 ? maxColors : std::min<std::uint32_t>(Info.ColorsUsed, maxColors);
    Palette.assign(maxColors, MakeRgbaPixel(0, 0, 0, 255));
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(count) * Info.PaletteEntrySize);
    if (Source.Read(raw.data(), raw.size()) != raw.size())
        return "The BMP file is truncated.";
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = raw.data() + static_cast<std::size_t>(i) * Info.PaletteEntrySize;
        // Entries are stored as B, G, R. The fourth byte of a 4-byte entry is skipped.
        Palette[i] = MakeRgbaPixel(e[2], e[1], e[0], 255);
    }
    return {};
}

void ConvertRow(const std::uint8_t* In, TRgbaPixel* Out, std::int64_t Width, const TBmpInfo& Info,
                const std::vector<TRgbaPixel>& Palette, const TChannelMask (&Masks)[4])
{
    const int bits = Info.BitCount;
    for (std::int64_t x = 0; x < Width; ++x) {
        if (bits <= 8) {
            // Pixels are packed from the high bits of each byte down. For example, with 4 bits, x
            // = 2 gives bitPos 8 and a shift of 4 in In[1], which is the high nibble. With 1 bit,
            // x = 0 shifts by 7.
            const std::int64_t bitPos = x * bits;
            const unsigned byte = In[bitPos / 8];
            const unsigned index = (byte >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
            Out[x] = Palette[index];
        } else if (bits == 24) {
            const std::uint8_t* p = In + x * 3;
            Out[x] = MakeRgbaPixel(p[2], p[1], p[0], 255);
        } else if (bits == 32 && !Info.HasMasks) {
            const std::uint8_t* p = In + x * 4;
            Out[x] = MakeRgbaPixel(p[2], p[1], p[0], 255);
        } else {
            const std::uint32_t v = bits == 16 ? Le16(In + x * 2) : Le32(In + x * 4);
            // An absent colour mask gives 0, while an absent alpha mask gives 255 so that the
            // pixel stays opaque.
            Out[x] = MakeRgbaPixel(Masks[0].Extract(v, 0), Masks[1].Extract(v, 0),
                                   Masks[2].Extract(v, 0), Masks[3].Extract(v, 255));
        }
    }
}

// Run-length coded 4- or 8-bit pixels. Pixels the data skips (a delta, a line or the
// picture ended early) stay transparent black. A run past the end of its row is cut
// there; a delta or line end past the last row ends the picture. Every step reads at
// least two bytes and writes only pixels not yet reached, so the work is linear in the
// file and the image.
std::string DecodeRle(TByteSource& Source, const TBmpInfo& Info,
                      const std::vector<TRgbaPixel>& Palette, TRgbaImage& Image)
{
    // Each step reads a two-byte code. A false return from Read ends decoding with a truncation
    // message.
    TReadAhead in(Source);
    const bool four = Info.Compression == BiRle4;
    const std::int64_t width = Info.Width, height = Info.Height;
    std::int64_t x = 0, y = 0;  // y counts rows in file order
    // rowAt maps the file-order counter y to the image row: bottom-up files fill the image from
    // its last row upwards.
    const auto rowAt = [&]() -> TRgbaPixel* {
        const std::int64_t r = Info.TopDown ? y : height - 1 - y;
        return Image.Row(static_cast<std::int32_t>(r));
    };
    // DecodeBmp has already refused heights below 1 through CheckImageSize, so row 0 of the file
    // order exists.
    TRgbaPixel* row = rowAt();
    std::uint8_t code[2] = {};
    // 256 bytes is the largest literal run: 255 bytes plus one pad byte.
    std::uint8_t absolute[256];
    while (y < height) {
        if (!in.Read(code, 2))
            return "The BMP file is truncated: its run-length data ends inside the picture.";
        const std::uint8_t a = code[0], b = code[1];
        if (a > 0) {  // a pixels of b (two alternating indices for 4 bits)
            // Only the part of the run that fits in the row is written, but x still advances by
            // the full run, so later pixels on the same row are cut as well.
            const std::int64_t n = std::min<std::int64_t>(a, std::max<std::int64_t>(width - x, 0));
            for (std::int64_t i = 0; i < n; ++i)
                row[x + i] = Palette[four ? ((i & 1) ? b & 0x0F : b >> 4) : b];
            x += a;
            continue;
        }
        if (b == 0) {  // end of line
            x = 0;
            if (++y < height)
                row = rowAt();
        } else if (b == 1) {  // end of picture
            break;
        } else if (b == 2) {  // delta
            std::uint8_t delta[2] = {};
            if (!in.Read(delta, 2))
                return "The BMP file is truncated: its run-length data ends inside the picture.";
            // A delta moves right by delta[0] and down by delta[1]. The row pointer is fetched
            // again only when the row changes and is still inside the picture.
            x += delta[0];
            y += delta[1];
            if (delta[1] > 0 && y < height)
                row = rowAt();
        } else {  // b literal pixels, padded to a 16-bit boundary
            // For example, a 4-bit literal with b = 5 takes 3 data bytes and reads 4, because of
            // the pad to an even count.
            const std::size_t bytes = four ? (b + 1u) / 2 : b;
            if (!in.Read(absolute, bytes + (bytes & 1)))
                return "The BMP file is truncated: its run-length data ends inside the picture.";
            const std::int64_t n = std::min<std::int64_t>(b, std::max<std::int64_t>(width - x, 0));
            for (std::int64_t i = 0; i < n; ++i) {
                const std::uint8_t v = absolute[four ? i / 2 : i];
                row[x + i] = Palette[four ? ((i & 1) ? v & 0x0F : v >> 4) : v];
            }
            x += b;
        }
    }
    return {};
}

// Run-length data codes at most 255 pixels in two bytes, or skips 255 x 255 pixels in
// four; a file claiming more pixels per byte than this bound is refused before its
// pixels are allocated.
constexpr std::uint64_t kRlePixelsPerByte = 1024;

}  // namespace

// The header is read and the size limits are checked before the palette is read or any pixels are
// allocated, so an oversized image is refused cheaply. The source is then skipped forward to
// DataOffset, and the pixels are decoded either by DecodeRle or row by row through ConvertRow.
TImageDecodeResult DecodeBmp(TByteSource& Source, const TImageSizeLimits& Limits)
{
    TBmpInfo info;
    std::string error = ReadBmpHeader(Source, info);
    if (!error.empty())
        return Failed(error);
    const TImageDecodeStatus sizeStatus = CheckImageSize(info.Width, info.Height, Limits);
    if (sizeStatus != TImageDecodeStatus::Ok)
        return SizeRefused(sizeStatus, info.Width, info.Height);

    std::vector<TRgbaPixel> palette;
    error = ReadPalette(Source, info, palette);
    if (!error.empty())
        return Failed(error);
    // Pixel data may not start inside the headers or palette already read, since Skip only moves
    // forward.
    if (info.DataOffset < Source.Position())
        return Failed("The BMP header is invalid.");
    const bool rle = info.Compression == BiRle8 || info.Compression == BiRle4;
    // Rows are padded to 4 bytes. For example, a width of 3 at 24 bits gives (72 + 31) / 32 * 4 =
    // 12 bytes, and a width of 5 at 4 bits gives 4 bytes.
    const std::uint64_t stride =
        ((static_cast<std::uint64_t>(info.Width) * info.BitCount + 31) / 32) * 4;
    // Checked before the pixels are allocated, so a short file costs nothing.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(info.Width) * static_cast<std::uint64_t>(info.Height);
    // Run-length data must hold at least one byte per 1024 pixels. For example, a 4096 x 4096
    // image needs 16384 bytes after DataOffset. Uncoded data must hold every padded row in full.
    if (rle ? info.DataOffset >= Source.Size() ||
                  pixels / kRlePixelsPerByte > Source.Size() - info.DataOffset
            : info.DataOffset + stride * static_cast<std::uint64_t>(info.Height) > Source.Size())
        return Failed("The BMP file is truncated.");
    if (!Source.Skip(info.DataOffset - Source.Position()))
        return Failed("The BMP file is truncated.");

    TImageDecodeResult result;
    auto image = AllocateDecodedImage(static_cast<std::int32_t>(info.Width),
                                      static_cast<std::int32_t>(info.Height), result);
    // On a failed allocation, result already carries the OutOfMemory status.
    if (!image)
        return result;
    if (rle) {
        error = DecodeRle(Source, info, palette, *image);
        if (!error.empty())
            return Failed(error);
        result.Status = TImageDecodeStatus::Ok;
        result.Image = std::move(image);
        return result;
    }
    // A zero mask makes Extract return the absent value, so images without masks decode through
    // the same array.
    const TChannelMask masks[4] = {TChannelMask(info.Masks[0]), TChannelMask(info.Masks[1]),
                                   TChannelMask(info.Masks[2]), TChannelMask(info.Masks[3])};
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    for (std::int64_t i = 0; i < info.Height; ++i) {
        if (Source.Read(row.data(), row.size()) != row.size())
            return Failed("The BMP file is truncated.");
        // In a bottom-up file, the first row read is the last image row.
        const std::int64_t y = info.TopDown ? i : info.Height - 1 - i;
        ConvertRow(row.data(), image->Row(static_cast<std::int32_t>(y)), info.Width, info, palette,
                   masks);
    }
    result.Status = TImageDecodeStatus::Ok;
    result.Image = std::move(image);
    return result;
}

bool EncodeBmp(const TRgbaImage& Image, TFileSink& Sink, std::string& Message)
{
    // Any pixel with alpha below 255 makes the writer switch to 32-bit pixels that carry alpha.
    const bool opaque = ImageIsOpaque(Image);
    const std::uint32_t headerSize = opaque ? 40 : 108;  // V4 header carries the alpha mask
    const int bytesPerPixel = opaque ? 3 : 4;
    // The stride is padded to 4 bytes. For example, a width of 3 gives 12 bytes at both 3 and 4
    // bytes per pixel.
    const std::uint64_t stride =
        ((static_cast<std::uint64_t>(Image.Width()) * bytesPerPixel + 3) / 4) * 4;
    const std::uint64_t dataSize = stride * static_cast<std::uint64_t>(Image.Height());
    const std::uint64_t fileSize = 14 + headerSize + dataSize;
    // The BMP file size field is 32 bits wide.
    if (fileSize > 0xFFFFFFFFu) {
        Message = "The image is too large for a BMP file.";
        return false;
    }

    std::vector<std::uint8_t> header(14 + headerSize, 0);
    std::uint8_t* f = header.data();
    f[0] = 'B';
    f[1] = 'M';
    Put32(f + 2, static_cast<std::uint32_t>(fileSize));
    // Pixel data starts right after the headers, because no palette is written.
    Put32(f + 10, 14 + headerSize);
    std::uint8_t* h = f + 14;
    Put32(h, headerSize);
    Put32(h + 4, static_cast<std::uint32_t>(Image.Width()));
    Put32(h + 8, static_cast<std::uint32_t>(Image.Height()));  // bottom-up
    // The plane count field is always 1.
    Put16(h + 12, 1);
    Put16(h + 14, static_cast<std::uint32_t>(bytesPerPixel * 8));
    Put32(h + 16, opaque ? BiRgb : BiBitFields);
    Put32(h + 20, static_cast<std::uint32_t>(dataSize));
    Put32(h + 24, 2835);  // 72 dpi
    Put32(h + 28, 2835);
    if (!opaque) {
        // These masks read a little-endian 32-bit pixel as the bytes B, G, R, A, which matches the
        // order out[0..3] is filled below.
        Put32(h + 40, 0x00FF0000);
        Put32(h + 44, 0x0000FF00);
        Put32(h + 48, 0x000000FF);
        Put32(h + 52, 0xFF000000);
        Put32(h + 56, 0x73524742);  // 'sRGB'
    }
    // On a write failure Message stays empty, and WriteImageFile takes the sink's error instead.
    if (!Sink.Write(header.data(), header.size()))
        return false;

    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride), 0);
    // Rows are written last first, because the positive height in the header declares bottom-up
    // order.
    for (std::int32_t y = Image.Height() - 1; y >= 0; --y) {
        const TRgbaPixel* in = Image.Row(y);
        std::uint8_t* out = row.data();
        for (std::int32_t x = 0; x < Image.Width(); ++x, out += bytesPerPixel) {
            out[0] = PixelBlue(in[x]);
            out[1] = PixelGreen(in[x]);
            out[2] = PixelRed(in[x]);
            if (!opaque)
                out[3] = PixelAlpha(in[x]);
        }
        if (!Sink.Write(row.data(), row.size()))
            return false;
    }
    return true;
}

}  // namespace ImageCodecDetail
