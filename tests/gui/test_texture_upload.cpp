/*
 * Imports image files into a texture registry backed by TGLTextureGpu, and calls the gpu object
 * directly, checking what OpenGL then holds: size, filters, row order, binding, deletion, and
 * refusal of sizes or input it cannot take. The fixture makes a GL context current before each
 * test, writes PNG files into a folder of that test's own, and afterwards removes the folder and
 * releases the context. Each test also checks that no GL error is left pending.
 */
#include "gl_test_support.h"
#include "render/uTextureUpload.h"

#include <GL/gl.h>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/uImageCodecs.h"
#include "image/uTextureRipperImage.h"

namespace fs = std::filesystem;

namespace {

// A current compatibility-profile context, the GL backend and a folder of image files.
class TextureUploadTest : public ::testing::Test {
protected:
    // The context must be current before any GL call, so a failure here ends the test at once.
    // remove_all first clears anything left in the folder by an earlier run.
    void SetUp() override
    {
        ASSERT_TRUE(gl.MakeCurrent());
        dir = fs::temp_directory_path() /
              ("quill_upload_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    // The folder goes first, and the context is released last.
    void TearDown() override
    {
        fs::remove_all(dir);
        gl.DoneCurrent();
    }

    // The path is returned even if writing failed; the failure only shows through EXPECT, and the
    // later import then fails on the missing file.
    std::string WritePng(const std::string& name, const TRgbaImage& image)
    {
        std::string message;
        const std::string path = (dir / name).string();
        EXPECT_TRUE(WritePngFile(image, path, message)) << message;
        return path;
    }

    // gl is declared before gpu, so it is constructed before gpu and destroyed after it.
    TGLTestContext gl;
    fs::path dir;
    TGLTextureGpu gpu;
};

}  // namespace

TEST_F(TextureUploadTest, ImportedTextureHoldsTheImageRowsAndBinds)
{
    // Each pixel differs: red 0, 60, 120 or 180 by column, green 0 or 200 by row, alpha 128 to
    // 131. A swapped row or column therefore shows in the read-back.
    TRgbaImage image(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image.SetPixel(x, y, MakeRgbaPixel(x * 60, y * 200, 7, 128 + x));
    TTextureManager registry(&gpu);
    ASSERT_EQ(registry.ImportFile(WritePng("pattern.png", image)), 0);
    const TTextureRec& rec = registry.GetTexture(0);
    ASSERT_NE(rec.GLName, 0u);
    EXPECT_TRUE(glIsTexture(rec.GLName));

    glBindTexture(GL_TEXTURE_2D, rec.GLName);
    GLint w = 0, h = 0, minFilter = 0, magFilter = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    // 4 x 2 pixels of 4 bytes each; a row is 16 bytes, so the default 4-byte pack alignment adds
    // no padding.
    std::vector<uint8_t> pixels(4 * 2 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Texture row 0 is the image's first row: no flip.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // For example, x = 1 and y = 1 read from byte (1 * 4 + 1) * 4 = 20.
            const uint8_t* p = &pixels[(y * 4 + x) * 4];
            EXPECT_EQ(p[0], x * 60);
            EXPECT_EQ(p[1], y * 200);
            EXPECT_EQ(p[2], 7);
            EXPECT_EQ(p[3], 128 + x);
        }

    registry.Bind(0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), rec.GLName);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    // Only index 0 exists.
    registry.Bind(5);  // past the end: unbinds
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    const GLuint name = rec.GLName;
    registry.Delete(0);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureUploadTest, TextureBeyondTheGlLimitIsReportedAsAFailure)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    // One row one pixel wider than the implementation takes, or than a texture may be:
    // refused, naming the limit it broke.
    const std::string path = WritePng("wide.png", TRgbaImage(maxSize + 1, 1));
    TTextureManager registry(&gpu);
    TTextureImportResult result;
    registry.ImportOrReplace(path, result);
    EXPECT_FALSE(result.Success);
    // The registry names the smaller of GL's limit and 16384: with a maxSize of 32768 the message
    // reads 32769 x 1 pixels and at most 16384.
    EXPECT_EQ(result.Message,
              "The image is " + std::to_string(maxSize + 1) + " x 1 pixels; at most " +
                  std::to_string(std::min(maxSize, 16384)) + " pixels a side can be opened.");
    EXPECT_EQ(registry.Count(), 0);
    // The upload itself refuses what this OpenGL cannot take, in the same words.
    const std::vector<uint8_t> row(static_cast<size_t>(maxSize + 1) * 4, 0x80);
    std::string message;
    // The gpu object knows only GL's limit, so its message names maxSize.
    EXPECT_EQ(gpu.CreateTexture(row.data(), maxSize + 1, 1, message), 0u);
    EXPECT_EQ(message, "The image is " + std::to_string(maxSize + 1) + " x 1 pixels; at most " +
                           std::to_string(maxSize) + " pixels a side can be opened.");
    // The error was consumed, and the object the failed upload made (the context's first
    // name) no longer exists.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLuint next = 0;
    glGenTextures(1, &next);
    // If the new name is 1, the check holds by itself; otherwise the name just below it must not
    // be a texture.
    EXPECT_FALSE(glIsTexture(next - 1) && next > 1);
    glDeleteTextures(1, &next);
}

TEST_F(TextureUploadTest, RefusedUploadsLeaveTheContextUsable)
{
    std::string message;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // A zero width and null pixels are each refused with name 0.
    EXPECT_EQ(gpu.CreateTexture(pixel, 0, 1, message), 0u);
    EXPECT_EQ(gpu.CreateTexture(nullptr, 1, 1, message), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A sound upload still works afterwards.
    const uint32_t name = gpu.CreateTexture(pixel, 1, 1, message);
    EXPECT_NE(name, 0u);
    // On success the message comes back empty, even though the refused calls before it may have
    // set it.
    EXPECT_EQ(message, "");
    gpu.DeleteTexture(name);
}
