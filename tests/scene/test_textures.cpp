/*
 * Tests the texture registry, TTextureManager. It covers importing PNG, BMP and JPEG files into
 * entries with a name, an absolute path, a size and a GPU texture name, and the exact message each
 * kind of failed load gives. It also covers replacing by path, lookup by name and path, deleting
 * with its id shift, binding, swapping contents, and the pixel-size limits read from image
 * headers. TFakeGpu implements TTextureGpu by recording each create, delete and bind, so tests
 * check GPU traffic as well as registry state. TextureFixture gives each test a fresh folder
 * holding two identical PNGs and a BMP of one 3 x 2 pattern.
 */
#include "scene/uTextures.h"
#include "tests/image/crafted_image_files.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "image/uImageCodecs.h"
#include "image/uTextureRipperImage.h"

namespace fs = std::filesystem;

namespace {

// Records what the registry asks of the GPU; hands out increasing names.
class TFakeGpu : public TTextureGpu {
public:
    // When FailWith is set, creation fails with name 0 and that message. Otherwise names count up
    // from NextName, starting at 100, and each new name is added to Live.
    uint32_t CreateTexture(const uint8_t* Rgba, int32_t Width, int32_t Height,
                           std::string& Message) override
    {
        if (FailWith.has_value()) {
            Message = *FailWith;
            return 0;
        }
        LastPixels.assign(Rgba,
                          Rgba + static_cast<size_t>(Width) * Height * 4 * (KeepPixels ? 1 : 0));
        LastWidth = Width;
        LastHeight = Height;
        Live.push_back(NextName);
        return NextName++;
    }
    void DeleteTexture(uint32_t Name) override
    {
        Deleted.push_back(Name);
        // Live thus holds just the names created and not yet deleted, and tests check it is empty
        // to see that texture objects were freed.
        std::erase(Live, Name);
    }
    // Every bind is recorded, name 0 included, which the Bind test expects for missing entries and
    // for unbinding.
    void BindTexture(uint32_t Name) override { Bound.push_back(Name); }

    std::optional<std::string> FailWith;
    bool KeepPixels = true;
    std::vector<uint8_t> LastPixels;
    int32_t LastWidth = 0, LastHeight = 0;
    uint32_t NextName = 100;
    std::vector<uint32_t> Live, Deleted, Bound;
};

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// An 8-bit RGBA PNG of the given size whose pixels are all zero, deflated row by row so
// that even a large image costs little memory to write. With Valid false the image data
// is left out: only the header claims the size.
void WriteBlankPng(const fs::path& p, uint32_t Width, uint32_t Height, bool Valid = true)
{
    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, Width);
    PutBE32(ihdr, Height);
    // Bit depth 8, colour type 6 (RGBA), and compression, filter and interlace methods 0, in the
    // PNG header layout.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PutPngChunk(out, "IHDR", ihdr);
    if (Valid) {
        z_stream z{};
        // Level 1 is the fastest deflate level, which is enough for rows that are all zeros.
        deflateInit(&z, 1);
        // Each row is a filter byte of 0 followed by Width * 4 zero bytes, and the same buffer is
        // fed for every row; at 8192 wide a row is 32769 bytes.
        std::vector<uint8_t> row(1 + static_cast<size_t>(Width) * 4, 0), compressed,
            buffer(1 << 16);
        for (uint32_t y = 0; y < Height; ++y) {
            z.next_in = row.data();
            z.avail_in = static_cast<uInt>(row.size());
            // Only the last row finishes the stream, so all rows form one deflate stream held in a
            // single IDAT chunk.
            const int flush = y + 1 == Height ? Z_FINISH : Z_NO_FLUSH;
            do {
                z.next_out = buffer.data();
                z.avail_out = static_cast<uInt>(buffer.size());
                deflate(&z, flush);
                compressed.insert(compressed.end(), buffer.data(),
                                  buffer.data() + (buffer.size() - z.avail_out));
            } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
        }
        deflateEnd(&z);
        PutPngChunk(out, "IDAT", compressed);
    }
    PutPngChunk(out, "IEND", {});
    WriteBytes(p, out);
}

void WriteJpeg(const fs::path& p, int Width, int Height)
{
    FILE* f = std::fopen(p.c_str(), "wb");
    // ASSERT_NE in a void helper returns from the helper on failure, so nothing after it runs.
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = Width;
    c.image_height = Height;
    // The image has three RGB components per pixel, and every sample is 200. Quality 100 keeps the
    // decoded values close, and the JPEG test allows a difference of 2.
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(Width) * 3, 200);
    // next_scanline advances with each written row, so this loop writes Height copies of the same
    // row.
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// A 3 x 2 image whose every pixel is distinct, so row order and channel order show.
TRgbaImage Pattern()
{
    TRgbaImage image(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.SetPixel(x, y, MakeRgbaPixel(10 + x, 20 + y, 30 + x + y, 255));
    return image;
}

class TextureFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random seed and test name give each test its own folder. Removing it first clears
        // anything left from an earlier run.
        Dir =
            fs::temp_directory_path() /
            ("quill_textures_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        std::string message;
        // a.png and b.png have identical bytes, so tests tell them apart only by path and name.
        ASSERT_TRUE(WritePngFile(Pattern(), (Dir / "a.png").string(), message)) << message;
        ASSERT_TRUE(WritePngFile(Pattern(), (Dir / "b.png").string(), message)) << message;
        ASSERT_TRUE(WriteBmpFile(Pattern(), (Dir / "c.bmp").string(), message)) << message;
    }
    void TearDown() override { fs::remove_all(Dir); }

    std::string PathOf(const std::string& name) const { return (Dir / name).string(); }

    fs::path Dir;
    TFakeGpu Gpu;
};

}  // namespace

TEST_F(TextureFixture, ImportAppendsAnEntryWithNameFullPathAndPixels)
{
    TTextureManager registry(&Gpu);
    // ImportFile returns the new entry's 0-based index, and the first GPU name handed out by
    // TFakeGpu is 100.
    EXPECT_EQ(registry.ImportFile(PathOf("a.png")), 0);
    EXPECT_EQ(registry.ImportFile(PathOf("c.bmp")), 1);
    ASSERT_EQ(registry.Count(), 2);
    const TTextureRec& a = registry.GetTexture(0);
    EXPECT_EQ(a.Name, "a.png");
    // Path stores the expanded form, so it equals ExpandTexturePath of the given path and is
    // absolute.
    EXPECT_EQ(a.Path, ExpandTexturePath(PathOf("a.png")));
    EXPECT_TRUE(fs::path(a.Path).is_absolute());
    EXPECT_EQ(a.GLName, 100u);
    EXPECT_EQ(a.Width, 3);
    EXPECT_EQ(a.Height, 2);
    // Row 0 of the image first, bytes R, G, B, A.
    const std::vector<uint8_t> expected{10, 20, 30, 255, 11, 20, 31, 255, 12, 20, 32, 255,
                                        10, 21, 31, 255, 11, 21, 32, 255, 12, 21, 33, 255};
    // c.bmp was the last upload, so these are its bytes, and they match Pattern's top row first.
    EXPECT_EQ(Gpu.LastPixels, expected);  // the BMP's bottom-up rows come out top first too
    EXPECT_EQ(registry.GetTexture(1).GLName, 101u);
    // Index 2 is past Count, and GetTexture reports this by throwing.
    EXPECT_THROW(registry.GetTexture(2), EArgumentOutOfRangeException);
}

TEST_F(TextureFixture, JpegFilesImportByEitherExtension)
{
    WriteJpeg(Dir / "photo.jpg", 5, 4);
    fs::copy_file(Dir / "photo.jpg", Dir / "PHOTO2.JPEG");
    TTextureManager registry(&Gpu);
    EXPECT_EQ(registry.ImportFile(PathOf("photo.jpg")), 0);
    // The upper-case .JPEG name is accepted, so extensions are matched without regard to case.
    EXPECT_EQ(registry.ImportFile(PathOf("PHOTO2.JPEG")), 1);
    EXPECT_EQ(registry.GetTexture(1).Width, 5);
    EXPECT_EQ(registry.GetTexture(1).Height, 4);
    ASSERT_EQ(Gpu.LastPixels.size(), 5u * 4 * 4);
    // JPEG is lossy, so the grey 200 may come back within 2. JPEG has no alpha, so alpha is filled
    // as 255.
    EXPECT_NEAR(Gpu.LastPixels[0], 200, 2);
    EXPECT_EQ(Gpu.LastPixels[3], 255);
}

TEST_F(TextureFixture, LoadFailuresNameTheirCauseAndLeaveTheRegistryAlone)
{
    // These hold a valid PNG under a .gif name or no extension, yet both fail to decode, so the
    // name's extension decides which files can load.
    fs::copy_file(Dir / "a.png", Dir / "picture.gif");
    fs::copy_file(Dir / "a.png", Dir / "noextension");
    WriteBytes(Dir / "broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    fs::create_directories(Dir / "folder.png");
    // Interlaced, its data ending before the last pass (or holding none), IEND after it.
    for (const int passes : {0, 1, 6})
        WriteBytes(Dir / ("cut" + std::to_string(passes) + ".png"),
                   InterlacedPngOfPasses(16, 16, passes));
    // Good images whose paths a scene file could not hold on one line.
    fs::copy_file(Dir / "a.png", Dir / "new\nline.png");
    fs::copy_file(Dir / "a.png", Dir / "cr\r.png");
    fs::create_directories(Dir / "two\r\nlines");
    fs::copy_file(Dir / "a.png", Dir / "two\r\nlines" / "a.png");
    // This builds the message expected for a path with a line break, with each CR or LF in it
    // shown as <CR> or <LF>.
    const auto lineBreak = [&](const std::string& Shown) {
        return "Cannot import \"" + Dir.string() + "/" + Shown +
               "\": a texture's path is kept on one line of the scene file, so it cannot hold a "
               "line break.";
    };
    const struct {
        std::string File;
        std::string Message;
    } cases[] = {
        {PathOf("missing.png"), "Texture file does not exist."},
        {"", "Texture file does not exist."},
        {PathOf("folder.png"), "Texture file does not exist."},
        {PathOf("picture.gif"), "The texture image could not be decoded."},
        {PathOf("noextension"), "The texture image could not be decoded."},
        {PathOf("broken.png"), "The texture image could not be decoded."},
        {PathOf("cut0.png"), "The texture image could not be decoded."},
        {PathOf("cut1.png"), "The texture image could not be decoded."},
        {PathOf("cut6.png"), "The texture image could not be decoded."},
        {PathOf("new\nline.png"), lineBreak("new<LF>line.png")},
        {PathOf("cr\r.png"), lineBreak("cr<CR>.png")},
        {PathOf("two\r\nlines/a.png"), lineBreak("two<CR><LF>lines/a.png")},
    };
    TTextureManager registry(&Gpu);
    registry.ImportFile(PathOf("a.png"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        std::unique_ptr<TTextureRec> rec;
        // The message starts as "stale" so the check shows that every failure overwrites it.
        std::string message = "stale";
        EXPECT_FALSE(registry.LoadTexture(c.File, rec, message));
        EXPECT_EQ(rec, nullptr);
        EXPECT_EQ(message, c.Message);
        // Each failing file is tried through LoadTexture, ImportFile and ImportOrReplace. All
        // three fail the same way, with index -1, id 0 and the same message.
        EXPECT_EQ(registry.ImportFile(c.File), -1);
        TTextureImportResult result;
        registry.ImportOrReplace(c.File, result);
        EXPECT_FALSE(result.Success);
        EXPECT_EQ(result.Index, -1);
        EXPECT_EQ(result.TextureId, 0);
        EXPECT_EQ(result.Message, c.Message);
    }
    EXPECT_EQ(registry.Count(), 1);
    EXPECT_EQ(Gpu.Live.size(), 1u);  // no texture object was made for a failed load

    // A scene's load keeps a place for each, with no texture behind it.
    for (const int passes : {0, 1, 6}) {
        // Unlike ImportFile, ImportForLoad keeps an entry for an undecodable file. Its GLName is 0
        // and no GPU object is made, as the unchanged Live count shows.
        const int32_t index =
            registry.ImportForLoad(PathOf("cut" + std::to_string(passes) + ".png"));
        ASSERT_GE(index, 0);
        EXPECT_EQ(registry.GetTexture(index).GLName, 0u);
    }
    EXPECT_EQ(Gpu.Live.size(), 1u);
}

TEST_F(TextureFixture, FailedUploadIsAFailure)
{
    TTextureManager registry(&Gpu);
    // An empty message from the GPU is replaced by the registry's general one, while the non-empty
    // message below is passed through as it stands.
    Gpu.FailWith = "";
    std::unique_ptr<TTextureRec> rec;
    std::string message;
    EXPECT_FALSE(registry.LoadTexture(PathOf("a.png"), rec, message));
    EXPECT_EQ(message, "The texture could not be imported.");
    EXPECT_EQ(rec, nullptr);
    Gpu.FailWith = "OpenGL did not create a texture object.";
    TTextureImportResult result;
    registry.ImportOrReplace(PathOf("a.png"), result);
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Message, "OpenGL did not create a texture object.");
    EXPECT_EQ(registry.Count(), 0);
    // Without any GL backend no texture object can be made.
    TTextureManager headless(nullptr);
    EXPECT_FALSE(headless.LoadTexture(PathOf("a.png"), rec, message));
    EXPECT_EQ(message, "OpenGL did not create a texture object.");
}

TEST_F(TextureFixture, ImportOrReplaceKeepsTheIdOfTheSamePath)
{
    TTextureManager registry(&Gpu);
    // Twice through ImportFile: two entries.
    EXPECT_EQ(registry.ImportFile(PathOf("a.png")), 0);
    // ImportFile does not look for an existing path, so the same file imported twice gives two
    // entries.
    EXPECT_EQ(registry.ImportFile(PathOf("a.png")), 1);
    registry.Clear();

    registry.ImportFile(PathOf("b.png"));
    TTextureImportResult first, second;
    registry.ImportOrReplace(PathOf("a.png"), first);
    EXPECT_TRUE(first.Success);
    EXPECT_FALSE(first.Replaced);
    EXPECT_EQ(first.Index, 1);
    // TextureId is Index + 1, a 1-based id beside the 0-based index; failures report 0.
    EXPECT_EQ(first.TextureId, 2);
    EXPECT_EQ(first.Message, "");
    const uint32_t oldName = registry.GetTexture(1).GLName;
    // The same file reached through another spelling of its path.
    registry.ImportOrReplace((Dir / "." / "a.png").string(), second);
    EXPECT_TRUE(second.Success);
    EXPECT_TRUE(second.Replaced);
    EXPECT_EQ(second.TextureId, 2);
    EXPECT_EQ(registry.Count(), 2);
    EXPECT_NE(registry.GetTexture(1).GLName, oldName);
    EXPECT_EQ(Gpu.Deleted.back(), oldName);
}

TEST_F(TextureFixture, LookupByNameAndPath)
{
    TTextureManager registry(&Gpu);
    fs::copy_file(Dir / "a.png", Dir / "A.png");
    registry.ImportFile(PathOf("a.png"));
    registry.ImportFile(PathOf("A.png"));
    EXPECT_EQ(registry.IndexOfName("a.png"), 0);
    EXPECT_EQ(registry.IndexOfName("A.png"), 1);
    EXPECT_EQ(registry.IndexOfName("b.png"), -1);
    // File names are case-sensitive here: A.png and a.png are two files.
    EXPECT_EQ(registry.IndexOfPath(PathOf("A.png")), 1);
    EXPECT_EQ(registry.IndexOfPath(PathOf("a.png")), 0);
    EXPECT_EQ(registry.IndexOfPath(""), -1);
    EXPECT_EQ(registry.IndexOfPath(PathOf("b.png")), -1);
    // Relative to the current folder, and with "\" as a separator.
    const fs::path saved = fs::current_path();
    fs::current_path(Dir);
    EXPECT_EQ(registry.IndexOfPath("a.png"), 0);
    // sub/../A.png resolves to A.png even though no sub folder exists.
    EXPECT_EQ(registry.IndexOfPath("sub/../A.png"), 1);
    EXPECT_EQ(registry.IndexOfPath(".\\a.png"), 0);
    fs::current_path(saved);
}

TEST_F(TextureFixture, DeleteShiftsLaterIdsAndFreesTheTextureObject)
{
    TTextureManager registry(&Gpu);
    registry.ImportFile(PathOf("a.png"));
    registry.ImportFile(PathOf("b.png"));
    registry.ImportFile(PathOf("c.bmp"));
    const uint32_t firstName = registry.GetTexture(0).GLName;
    // Deleting index 0 moves later entries down one place and frees only that entry's GPU texture.
    registry.Delete(0);
    ASSERT_EQ(registry.Count(), 2);
    EXPECT_EQ(registry.GetTexture(0).Name, "b.png");  // was id 2, now id 1
    EXPECT_EQ(registry.GetTexture(1).Name, "c.bmp");  // was id 3, now id 2
    EXPECT_EQ(Gpu.Deleted, (std::vector<uint32_t>{firstName}));
    // Index 2 is now past the end and -1 is negative, so both calls are ignored and Count stays 2.
    registry.Delete(2);
    registry.Delete(-1);
    EXPECT_EQ(registry.Count(), 2);
    registry.Clear();
    EXPECT_EQ(registry.Count(), 0);
    // Clear frees both remaining texture objects, so Live ends empty.
    EXPECT_TRUE(Gpu.Live.empty());
}

TEST_F(TextureFixture, DestructionFreesTextureObjects)
{
    {
        // Leaving this block destroys the registry, which deletes every texture object it created.
        TTextureManager registry(&Gpu);
        registry.ImportFile(PathOf("a.png"));
        registry.ImportFile(PathOf("b.png"));
    }
    EXPECT_TRUE(Gpu.Live.empty());
}

TEST_F(TextureFixture, BindUnbindsForMissingEntries)
{
    TTextureManager registry(&Gpu);
    registry.ImportFile(PathOf("a.png"));
    registry.Bind(0);
    registry.Bind(1);
    registry.Bind(-1);
    registry.Unbind();
    // Index 0 binds its name 100, while index 1 (past the end), -1 and Unbind each bind 0.
    EXPECT_EQ(Gpu.Bound, (std::vector<uint32_t>{100, 0, 0, 0}));
}

TEST_F(TextureFixture, SwapContentsExchangesTheEntries)
{
    TTextureManager live(&Gpu), staging(&Gpu);
    live.ImportFile(PathOf("a.png"));
    staging.ImportFile(PathOf("b.png"));
    staging.ImportFile(PathOf("c.bmp"));
    // Entries are exchanged whole: live gets staging's two and staging gets live's one.
    live.SwapContents(&staging);
    EXPECT_EQ(live.Count(), 2);
    EXPECT_EQ(live.GetTexture(0).Name, "b.png");
    EXPECT_EQ(staging.Count(), 1);
    live.SwapContents(nullptr);
    // Null and the registry itself are both ignored, leaving live's two entries in place.
    live.SwapContents(&live);
    EXPECT_EQ(live.Count(), 2);
}

TEST_F(TextureFixture, OversizedHeaderIsRefusedBeforeDecoding)
{
    // Tiny files that claim 60000 x 60000 pixels (13 GiB of RGBA), a panorama of 120 MB
    // wider than a texture may be, and just over 256 MiB: refused from their headers,
    // without taking the memory, with the limit each broke as the message.
    WriteBlankPng(Dir / "huge.png", 60000, 60000, false);
    WriteBlankPng(Dir / "panorama.png", 20000, 1500, false);
    WriteBlankPng(Dir / "over.png", 8193, 8193, false);
    TTextureManager registry(&Gpu);
    // huge.png breaks both limits and gets the side-limit message. over.png has sides under 16384
    // but 8193 * 8193 * 4 = 268,500,996 bytes, above the 268,435,456 bytes of 256 MiB.
    const std::pair<const char*, const char*> cases[] = {
        {"huge.png", "The image is 60000 x 60000 pixels; at most 16384 pixels a side can be "
                     "opened."},
        {"panorama.png", "The image is 20000 x 1500 pixels; at most 16384 pixels a side can be "
                         "opened."},
        {"over.png", "The image is 8193 x 8193 pixels, 256.07 MB decoded; at most 256 MB of "
                     "decoded pixels can be opened."},
    };
    for (const auto& [name, message] : cases) {
        int32_t w = -1, h = -1;
        std::string reason;
        EXPECT_EQ(LoadImageRGBA(PathOf(name), w, h, &reason), nullptr);
        // A refusal sets width and height to 0, overwriting the -1 they started with.
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(reason, message);
        TTextureImportResult result;
        registry.ImportOrReplace(PathOf(name), result);
        EXPECT_EQ(result.Message, message) << name;
        std::string imported;
        // The ImportFile overload that takes a string receives the same message.
        EXPECT_EQ(registry.ImportFile(PathOf(name), imported), -1);
        EXPECT_EQ(imported, message) << name;
    }
    EXPECT_EQ(registry.Count(), 0);
}

TEST_F(TextureFixture, LargestAllowedTextureIsAccepted)
{
    // 8192 x 8192 RGBA is exactly 256 MiB: the largest block a texture may take.
    WriteBlankPng(Dir / "max.png", 8192, 8192);
    // The fake skips copying the 256 MiB of pixels but still records the width and height it was
    // given.
    Gpu.KeepPixels = false;
    TTextureManager registry(&Gpu);
    EXPECT_EQ(registry.ImportFile(PathOf("max.png")), 0);
    EXPECT_EQ(Gpu.LastWidth, 8192);
    EXPECT_EQ(Gpu.LastHeight, 8192);
}
