#pragma once
// One small picture written as BMP in each form common tools write: palette images of 1,
// 4 and 8 bits, 24 and 32 bits, bit fields of 16 and 32 bits, run-length coding of 4 and
// 8 bits, the V4 and V5 headers and top-down rows; and the same picture stored plainly
// (24 bits, bottom-up, Windows 3 header) to compare them with. The picture's colours are
// exact in 5-6-5 bits, so every form holds the same pixels. Used by the codec tests and
// the fuzz seeds.
#include <cstdint>
#include <string>
#include <vector>

namespace BmpForms {

using TBytes = std::vector<std::uint8_t>;

struct TBmpForm {
    std::string Name;
    TBytes Bytes;
};

// 13 x 5 pixels (odd width: 4-bit rows end in half a byte), with runs of one colour and
// stretches where every pixel differs.
constexpr int kWidth = 13;
constexpr int kHeight = 5;

struct TColour {
    std::uint8_t R, G, B;
};

// Index of pixel (x, y), y = 0 the top row. Two colours only for the 1-bit form.
inline int PictureIndex(int x, int y, int Colours)
{
    const int i = x < 6 ? (x / 3 + y) % 16 : (x * 7 + y * 3) % 16;
    return Colours == 2 ? i & 1 : i;
}

// Channel k of a 5-bit or 6-bit value, as the decoder scales it to 8 bits.
inline std::uint8_t Scaled(int k, int Max)
{
    return static_cast<std::uint8_t>((k * 255 + Max / 2) / Max);
}

inline TColour PaletteColour(int i)
{
    return {Scaled(2 * i, 31), Scaled(63 - 4 * i, 63), Scaled(31 - i, 31)};
}

inline void Put16(TBytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(TBytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct TLayout {
    int Bits = 24;
    std::uint32_t Compression = 0;  // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
    std::uint32_t HeaderSize = 40;
    bool TopDown = false;
    int Colours = 16;
    std::uint32_t Masks[4] = {};  // R, G, B, A for bit fields
};

// Row y of the picture (y = 0 the top) in the layout's plain pixel format.
inline TBytes PlainRow(const TLayout& L, int y)
{
    TBytes row(((static_cast<std::size_t>(kWidth) * L.Bits + 31) / 32) * 4, 0);
    for (int x = 0; x < kWidth; ++x) {
        const int i = PictureIndex(x, y, L.Colours);
        const TColour c = PaletteColour(i);
        switch (L.Bits) {
        case 1:
        case 4:
        case 8: {
            const int bit = x * L.Bits;
            row[bit / 8] |= static_cast<std::uint8_t>(i << (8 - L.Bits - bit % 8));
            break;
        }
        case 16:  // 5-6-5
            Put16(row, x * 2u,
                  static_cast<std::uint32_t>((c.R * 31 + 127) / 255) << 11 |
                      static_cast<std::uint32_t>((c.G * 63 + 127) / 255) << 5 |
                      static_cast<std::uint32_t>((c.B * 31 + 127) / 255));
            break;
        case 24:
            row[x * 3u] = c.B;
            row[x * 3u + 1] = c.G;
            row[x * 3u + 2] = c.R;
            break;
        case 32:
            if (L.Compression == 3) {  // through the masks, alpha opaque
                std::uint32_t v = 0;
                const std::uint8_t ch[4] = {c.R, c.G, c.B, 255};
                for (int k = 0; k < 4; ++k)
                    if (L.Masks[k] != 0)
                        v |= static_cast<std::uint32_t>(ch[k]) << __builtin_ctz(L.Masks[k]);
                Put32(row, x * 4u, v);
            } else {
                row[x * 4u] = c.B;
                row[x * 4u + 1] = c.G;
                row[x * 4u + 2] = c.R;
            }
            break;
        }
    }
    return row;
}

// Run-length coding of one row of indices: runs of two or more, literal stretches of
// three or more, single pixels as runs of one; then the end of the line.
inline void RleRow(const std::vector<int>& Index, bool Four, TBytes& Out)
{
    const auto literal = [&](std::size_t from, std::size_t n) {
        Out.push_back(0);
        Out.push_back(static_cast<std::uint8_t>(n));
        TBytes data;
        for (std::size_t k = 0; k < n; ++k) {
            if (!Four)
                data.push_back(static_cast<std::uint8_t>(Index[from + k]));
            else if (k % 2 == 0)
                data.push_back(static_cast<std::uint8_t>(Index[from + k] << 4));
            else
                data.back() |= static_cast<std::uint8_t>(Index[from + k]);
        }
        if (data.size() % 2)
            data.push_back(0);
        Out.insert(Out.end(), data.begin(), data.end());
    };
    std::size_t x = 0;
    while (x < Index.size()) {
        std::size_t run = 1;
        while (x + run < Index.size() && Index[x + run] == Index[x])
            ++run;
        if (run >= 2) {
            Out.push_back(static_cast<std::uint8_t>(run));
            Out.push_back(static_cast<std::uint8_t>(Four ? Index[x] * 17 : Index[x]));
            x += run;
            continue;
        }
        std::size_t end = x + 1;  // up to the next pair of equal pixels
        while (end < Index.size() && !(end + 1 < Index.size() && Index[end] == Index[end + 1]))
            ++end;
        if (end - x >= 3) {
            literal(x, end - x);
        } else {
            for (std::size_t k = x; k < end; ++k) {
                Out.push_back(1);
                Out.push_back(static_cast<std::uint8_t>(Four ? Index[k] << 4 : Index[k]));
            }
        }
        x = end;
    }
    Out.push_back(0);
    Out.push_back(0);
}

inline TBytes MakeForm(const TLayout& L)
{
    TBytes b(14 + L.HeaderSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 14, L.HeaderSize);
    Put32(b, 18, kWidth);
    Put32(b, 22, static_cast<std::uint32_t>(L.TopDown ? -kHeight : kHeight));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<std::uint32_t>(L.Bits));
    Put32(b, 30, L.Compression);
    const bool palette = L.Bits <= 8;
    const int colours = L.Bits == 1 ? 2 : 16;
    Put32(b, 46, palette ? static_cast<std::uint32_t>(colours) : 0);
    if (L.Compression == 3) {
        if (L.HeaderSize >= 56) {
            for (int k = 0; k < 4; ++k)
                Put32(b, 54 + 4u * k, L.Masks[k]);
        } else {
            for (int k = 0; k < 3; ++k) {
                b.resize(b.size() + 4);
                Put32(b, b.size() - 4, L.Masks[k]);
            }
        }
    }
    if (L.HeaderSize >= 108)
        Put32(b, 14 + 56, 0x73524742);  // 'sRGB'
    for (int i = 0; palette && i < colours; ++i) {
        const TColour c = PaletteColour(i);
        b.insert(b.end(), {c.B, c.G, c.R, 0});
    }
    const auto offset = static_cast<std::uint32_t>(b.size());
    Put32(b, 10, offset);
    if (L.Compression == 1 || L.Compression == 2) {
        for (int r = 0; r < kHeight; ++r) {
            const int y = L.TopDown ? r : kHeight - 1 - r;
            std::vector<int> index;
            for (int x = 0; x < kWidth; ++x)
                index.push_back(PictureIndex(x, y, L.Colours));
            RleRow(index, L.Compression == 2, b);
        }
        b.insert(b.end(), {0, 1});
    } else {
        for (int r = 0; r < kHeight; ++r) {
            const TBytes row = PlainRow(L, L.TopDown ? r : kHeight - 1 - r);
            b.insert(b.end(), row.begin(), row.end());
        }
    }
    Put32(b, 34, static_cast<std::uint32_t>(b.size() - offset));
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// The picture stored plainly, in 2 or 16 colours.
inline TBytes PlainForm(int Colours)
{
    TLayout plain;
    plain.Colours = Colours;
    return MakeForm(plain);
}

struct TNamedLayout {
    const char* Name;
    TLayout Layout;
};

inline std::vector<TNamedLayout> FormLayouts()
{
    return {
        {"1-bit", {.Bits = 1, .Colours = 2}},
        {"4-bit", {.Bits = 4}},
        {"8-bit", {.Bits = 8}},
        {"24-bit top-down", {.TopDown = true}},
        {"32-bit", {.Bits = 32}},
        {"16-bit 5-6-5 bit fields",
         {.Bits = 16, .Compression = 3, .Masks = {0xF800, 0x07E0, 0x1F}}},
        {"32-bit bit fields",
         {.Bits = 32, .Compression = 3, .Masks = {0xFF00, 0xFF0000, 0xFF000000, 0}}},
        {"32-bit bit fields with alpha, V5 header",
         {.Bits = 32,
          .Compression = 3,
          .HeaderSize = 124,
          .Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}},
        {"RLE8", {.Bits = 8, .Compression = 1}},
        {"RLE4", {.Bits = 4, .Compression = 2}},
        {"RLE8 top-down", {.Bits = 8, .Compression = 1, .TopDown = true}},
        {"8-bit, V4 header", {.Bits = 8, .HeaderSize = 108}},
        {"RLE8, V4 header", {.Bits = 8, .Compression = 1, .HeaderSize = 108}},
        {"4-bit, V5 header", {.Bits = 4, .HeaderSize = 124}},
        {"RLE4, V5 header", {.Bits = 4, .Compression = 2, .HeaderSize = 124}},
        {"24-bit, V5 header top-down", {.HeaderSize = 124, .TopDown = true}},
    };
}

inline std::vector<TBmpForm> Forms()
{
    std::vector<TBmpForm> forms;
    for (const TNamedLayout& f : FormLayouts())
        forms.push_back({f.Name, MakeForm(f.Layout)});
    return forms;
}

}  // namespace BmpForms
