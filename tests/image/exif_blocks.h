#pragma once
// Exif blocks as cameras write them (an APP1 segment holding a TIFF directory with the
// orientation tag), in both byte orders, and damaged ones: cut short, pointing outside
// the block, with a wrong tag type, count or value. Used by the codec tests and the fuzz
// seeds.
#include <cstdint>
#include <string>
#include <vector>

namespace ExifBlocks {

using TBytes = std::vector<std::uint8_t>;

struct TExifSpec {
    int Orientation = 1;
    bool BigEndian = false;
    std::uint16_t Type = 3;  // SHORT
    std::uint32_t Count = 1;
    // Entries in IFD0 before the orientation (a camera writes make and model first).
    int EntriesBefore = 1;
};

// The APP1 data: "Exif\0\0", the TIFF header, IFD0 with the entries and no next IFD.
inline TBytes ExifBlock(const TExifSpec& s)
{
    TBytes b = {'E', 'x', 'i', 'f', 0, 0};
    const auto put16 = [&](std::uint16_t v) {
        if (s.BigEndian)
            b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        else
            b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    const auto put32 = [&](std::uint32_t v) {
        if (s.BigEndian)
            b.insert(b.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                               std::uint8_t(v)});
        else
            b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                               std::uint8_t(v >> 24)});
    };
    b.insert(b.end(),
             {std::uint8_t(s.BigEndian ? 'M' : 'I'), std::uint8_t(s.BigEndian ? 'M' : 'I')});
    put16(42);
    put32(8);
    put16(static_cast<std::uint16_t>(s.EntriesBefore + 1));
    for (int i = 0; i < s.EntriesBefore; ++i) {  // ImageDescription-like ASCII, offset past the end
        put16(static_cast<std::uint16_t>(0x010E + i));
        put16(2);
        put32(20);
        put32(0x7FFFFFF0);
    }
    put16(0x0112);
    put16(s.Type);
    put32(s.Count);
    put16(static_cast<std::uint16_t>(s.Orientation));
    put16(0);
    put32(0);  // no next directory
    return b;
}

// Jpeg with an APP1 segment of Data right after its start marker.
inline TBytes WithApp1(const TBytes& Jpeg, const TBytes& Data)
{
    TBytes out(Jpeg.begin(), Jpeg.begin() + 2);
    const std::size_t length = Data.size() + 2;
    out.insert(out.end(), {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)});
    out.insert(out.end(), Data.begin(), Data.end());
    out.insert(out.end(), Jpeg.begin() + 2, Jpeg.end());
    return out;
}

struct TDamaged {
    std::string Name;
    TBytes Data;
};

// Blocks from which no orientation may be read; each is an orientation-6 block (or its
// beginning) spoiled in one place.
inline std::vector<TDamaged> DamagedExifBlocks()
{
    const TBytes good = ExifBlock({.Orientation = 6});
    const auto cut = [&](std::size_t n) { return TBytes(good.begin(), good.begin() + n); };
    const auto patched = [&](std::size_t at, std::uint8_t v) {
        TBytes b = good;
        b[at] = v;
        return b;
    };
    // Offsets in the block: 6 TIFF header, 14 entry count, 16 first entry, 28 orientation
    // entry (its value at 36).
    std::vector<TDamaged> d = {
        {"only the name", cut(6)},
        {"header cut", cut(12)},
        {"directory cut before its count", cut(15)},
        {"entry cut", cut(34)},
        {"value cut", cut(37)},
        {"not Exif", patched(3, 'g')},
        {"unknown byte order", patched(6, 'X')},
        {"mixed byte order", patched(7, 'M')},
        {"not a TIFF header", patched(8, 43)},
        {"directory past the block", patched(10, 0xF0)},
        {"directory inside the header", patched(10, 2)},
        {"orientation 0", ExifBlock({.Orientation = 0})},
        {"orientation 9", ExifBlock({.Orientation = 9})},
        {"orientation 0x0106", ExifBlock({.Orientation = 0x0106})},
        {"orientation as a long", ExifBlock({.Orientation = 6, .Type = 4})},
        {"two orientations", ExifBlock({.Orientation = 6, .Count = 2})},
        {"empty", TBytes{}},
    };
    return d;
}

}  // namespace ExifBlocks
