// The textures window over the project's registry: listing with thumbnails, adding,
// deleting with its question, and following imports made elsewhere.
#include "main_form_test_support.h"

#include "editor/api/uEditorDialogs.h"
#include "editor/uModifierPage.h"
#include "editor/uTexturesWindow.h"
#include "editor/windows/uCinematicWindow.h"
#include "image/uImageCodecs.h"
#include "image/uTextureRipperImage.h"
#include "modifiers/uModifierModelingSurface.h"
#include "modifiers/uModifierRegistry.h"
#include "modifiers/uModifierStack.h"
#include "modifiers/ui/uModifierSettingsBase.h"
#include "modifiers/ui/uModifierWindowManager.h"
#include "scene/uTextures.h"
#include "tests/image/exif_blocks.h"
#include "tests/ripper/ripper_test_files.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

namespace {

class TexturesWindowTest : public MainFormFixture {
protected:
    // A W x H image in one colour, written as PNG.
    std::string WriteImage(const char* Name, int W, int H, TRgbaPixel Colour)
    {
        TRgbaImage image(W, H);
        for (TRgbaPixel& p : image.Pixels())
            p = Colour;
        std::string message;
        const std::string file = Path(Name).toStdString();
        EXPECT_TRUE(TRgbaImage::SaveToPngFile(&image, file, message)) << message;
        return file;
    }
    TTexturesForm* OpenWindow()
    {
        Click("View", "Textures...");
        auto* form = Form->findChild<TTexturesForm*>("TexturesForm");
        EXPECT_NE(form, nullptr);
        if (form)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        return form;
    }
    void Press(QWidget* Window, const char* Button)
    {
        auto* b = Window->findChild<QPushButton*>(QString::fromLatin1(Button));
        ASSERT_NE(b, nullptr) << Button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST(TextureCells, LayoutCentresTheColumns)
{
    struct TCase {
        int Width, Index;
        QPoint At;
    };
    const TCase cases[] = {
        {532, 0, {18, 8}},           {532, 2, {18 + 2 * 168, 8}}, {532, 3, {18, 206}},
        {200, 0, {20, 8}},           {200, 1, {20, 206}},         {100, 0, {8, 8}},
        {1000, 5, {8 + 5 * 168, 8}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TextureCellPosition(c.Index, c.Width), c.At) << c.Width << " " << c.Index;
}

TEST_F(TexturesWindowTest, ThumbnailsAreSmallAndRefuseWhatTheRegistryWould)
{
    const std::string red = WriteImage("red.png", 300, 20, MakeRgbaPixel(255, 0, 0, 255));
    const QImage thumb = LoadTextureThumbnail(red);
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(128, 128));
    EXPECT_EQ(QColor(thumb.pixel(64, 64)), QColor(255, 0, 0));

    // A header claiming 60000 x 60000 pixels is refused before decoding.
    const unsigned char header[] = {0x89, 'P',  'N', 'G', '\r', '\n', 0x1A, '\n', 0,    0,    0,
                                    13,   'I',  'H', 'D', 'R',  0,    0,    0xEA, 0x60, 0,    0,
                                    0xEA, 0x60, 8,   6,   0,    0,    0,    0x80, 0xD2, 0x75, 0x42};
    std::ofstream(Path("huge.png").toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(header), sizeof header);
    EXPECT_TRUE(LoadTextureThumbnail(Path("huge.png").toStdString()).isNull());
    std::ofstream(Path("junk.png").toStdString()) << "not a picture";
    EXPECT_TRUE(LoadTextureThumbnail(Path("junk.png").toStdString()).isNull());
    EXPECT_TRUE(LoadTextureThumbnail(Path("missing.png").toStdString()).isNull());

    // A progressive JPEG cut after its first scan, or only a JPEG's start, then gigabytes of
    // zeros (a sparse file): no picture is made up of them, and no more is read than the
    // image could need.
    QImage photo(64, 64, QImage::Format_RGB32);
    photo.fill(QColor(0, 0, 255));
    QImageWriter writer(Path("whole.jpg"), "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(photo));
    ASSERT_FALSE(LoadTextureThumbnail(Path("whole.jpg").toStdString()).isNull());
    QFile whole(Path("whole.jpg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const qsizetype firstScan = bytes.indexOf("\xFF\xDA");
    const qsizetype secondScan = bytes.indexOf("\xFF\xDA", firstScan + 2);
    ASSERT_GT(secondScan, firstScan);
    for (const auto& [name, head] :
         {std::pair{"cut.jpg", bytes.left(secondScan)}, {"start.jpg", bytes.left(2)}}) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(head);
        if (!file.resize(qint64{8} << 30))
            GTEST_SKIP() << "no sparse files of 8 GiB here";
        file.close();
        EXPECT_TRUE(LoadTextureThumbnail(Path(name).toStdString()).isNull()) << name;
    }
}

TEST_F(TexturesWindowTest, ListsAddsAndDeletes)
{
    TTexturesForm* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Textures");
    EXPECT_EQ(window->CellCount(), 0);
    EXPECT_EQ(window->CountText(), "0 texture(s)");

    // Add through the window's own dialog.
    FileAnswers.push_back(WriteImage("brick.png", 16, 8, MakeRgbaPixel(200, 80, 40, 255)));
    Press(window, "AddTextureButton");
    ASSERT_EQ(Form->Textures().Count(), 1);
    ASSERT_EQ(window->CellCount(), 1);
    EXPECT_EQ(window->CountText(), "Added: brick.png");
    EXPECT_EQ(window->Cell(0)->NameLabel->text(), "brick.png");
    EXPECT_EQ(window->Cell(0)->SizeLabel->text(), "16x8");
    EXPECT_FALSE(window->Cell(0)->Image->pixmap().isNull());

    // A texture imported elsewhere shows up.
    {
        Form->MakeTextureContextCurrent();
        Form->Textures().ImportFile(WriteImage("moss.png", 4, 4, MakeRgbaPixel(0, 120, 0, 255)));
        Form->DoneTextureContext();
        Form->RefreshTextureCombo();
    }
    ASSERT_EQ(window->CellCount(), 2);
    EXPECT_EQ(window->CountText(), "2 texture(s)");

    // A file that cannot be imported changes nothing.
    std::ofstream(Path("junk.png").toStdString()) << "not a picture";
    FileAnswers.push_back(Path("junk.png").toStdString());
    Press(window, "AddTextureButton");
    EXPECT_EQ(window->CellCount(), 2);
    EXPECT_EQ(window->CountText(), "2 texture(s)");

    // Select by clicking the cell's picture, then delete after the question.
    QTest::mouseClick(window->Cell(0), Qt::LeftButton, {}, QPoint(80, 60));
    EXPECT_EQ(window->SelectedIndex(), 0);
    EXPECT_EQ(window->Cell(0)->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(window->Cell(1)->frameShadow(), QFrame::Raised);
    YesNoAnswers = {false};
    Press(window, "DeleteTextureButton");
    ASSERT_FALSE(Calls.empty());
    EXPECT_EQ(Calls.back().Caption, "Confirm");
    EXPECT_EQ(Calls.back().Text, "Delete texture \"brick.png\"?");
    EXPECT_EQ(Form->Textures().Count(), 2);
    YesNoAnswers = {true};
    Press(window, "DeleteTextureButton");
    ASSERT_EQ(Form->Textures().Count(), 1);
    ASSERT_EQ(window->CellCount(), 1);
    EXPECT_EQ(window->Cell(0)->NameLabel->text(), "moss.png");
    EXPECT_EQ(window->SelectedIndex(), -1);

    // Selecting outside the list changes nothing.
    window->SelectTexture(5);
    window->SelectTexture(-1);
    EXPECT_EQ(window->SelectedIndex(), -1);

    // Every opening is a fresh window.
    TTexturesForm* again = OpenWindow();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Form->findChildren<TTexturesForm*>().size(), 1);
}

// A file whose name holds a line break loads, but its path could not be read back from the
// scene file as itself: the window refuses it with a warning naming it, and saving and
// reopening the project brings back only what was imported.
TEST_F(TexturesWindowTest, ANameWithALineBreakIsRefusedWithAWarningNamingIt)
{
    TTexturesForm* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    const std::string brick = WriteImage("brick.png", 4, 4, MakeRgbaPixel(200, 80, 40, 255));
    for (const char* name : {"new\nline.png", "cr\r.png", "new line.png"}) {
        FileAnswers.push_back(WriteImage(name, 4, 4, MakeRgbaPixel(0, 0, 200, 255)));
        Calls.clear();
        Press(window, "AddTextureButton");
    }
    EXPECT_EQ(Form->Textures().Count(), 1);
    ASSERT_EQ(window->CellCount(), 1);
    EXPECT_EQ(window->Cell(0)->NameLabel->text(), "new line.png");
    FileAnswers.push_back(brick);
    Press(window, "AddTextureButton");
    ASSERT_EQ(Form->Textures().Count(), 2);

    Calls.clear();
    FileAnswers.push_back(Path("new\nline.png").toStdString());
    Press(window, "AddTextureButton");
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].Kind, "warn");
    EXPECT_EQ(Calls[1].Caption, "Textures");
    EXPECT_EQ(Calls[1].Text,
              "Cannot import \"" + Path("new<LF>line.png").toStdString() +
                  "\": a texture's path is kept on one line of the scene file, so it cannot "
                  "hold a line break.");
    EXPECT_EQ(Form->Textures().Count(), 2);

    const std::string scene = Path("scene.qstn").toStdString();
    Form->Document().SaveToFile(scene, true);
    FileAnswers.push_back(scene);
    Click("File", "Open...");
    ASSERT_EQ(Form->Textures().Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(Form->Textures().GetTexture(i).GLName, 0u) << i;
        EXPECT_EQ(Form->Textures().GetTexture(i).Name, i == 0 ? "new line.png" : "brick.png");
    }
}

// Which image each face of each object shows: the object's own texture, else the face's.
using TShownImages = std::map<std::string, std::vector<std::string>>;
TShownImages ShownImages(TScene& Scene, const TTextureManager& Textures)
{
    TShownImages shown;
    for (TSceneNode* n : Scene.GetNodes()) {
        auto* object = dynamic_cast<TSceneObject*>(n);
        if (!object || !object->GetBaseMesh())
            continue;
        for (const TMeshFace& f : object->GetBaseMesh()->Faces) {
            const int32_t id = object->TexId > 0 ? object->TexId : f.TexId;
            shown[object->Name].push_back(
                id > 0 && id <= Textures.Count() ? Textures.GetTexture(id - 1).Name : "none");
        }
    }
    return shown;
}

// Red, yellow and wall are imported; a cube shows yellow on every face, a sphere wall on
// some faces, a plane wall as its own texture. Deleting red, which nothing uses, leaves
// every face on its image; deleting yellow asks with the count of its faces and leaves
// them untextured. Saved and reopened, every face shows what it showed.
TEST_F(TexturesWindowTest, DeletingATextureKeepsEveryOtherFaceOnItsImage)
{
    TTexturesForm* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    for (const char* name : {"red.png", "yellow.png", "wall.png"}) {
        FileAnswers.push_back(WriteImage(name, 4, 4, MakeRgbaPixel(200, 200, 0, 255)));
        Press(window, "AddTextureButton");
    }
    ASSERT_EQ(Form->Textures().Count(), 3);
    TSceneObject* cube = Form->AddPrimitiveObject(ptCube);
    TSceneObject* sphere = Form->AddPrimitiveObject(ptSphere);
    TSceneObject* plane = Form->AddPrimitiveObject(ptPlane);
    ASSERT_TRUE(cube && sphere && plane);
    for (TMeshFace& f : cube->GetBaseMesh()->Faces)
        f.TexId = 2;
    for (size_t i = 0; i < sphere->GetBaseMesh()->Faces.size(); i += 3)
        sphere->GetBaseMesh()->Faces[i].TexId = 3;
    plane->TexId = 3;
    const TShownImages before = ShownImages(Form->Scene(), Form->Textures());

    QTest::mouseClick(window->Cell(0), Qt::LeftButton, {}, QPoint(80, 60));
    ASSERT_EQ(window->SelectedIndex(), 0);
    YesNoAnswers = {true};
    Calls.clear();
    Press(window, "DeleteTextureButton");
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Text, "Delete texture \"red.png\"?");
    ASSERT_EQ(Form->Textures().Count(), 2);
    EXPECT_EQ(ShownImages(Form->Scene(), Form->Textures()), before);
    EXPECT_TRUE(Form->Document().IsModified());

    // Yellow is on the cube's six faces.
    QTest::mouseClick(window->Cell(0), Qt::LeftButton, {}, QPoint(80, 60));
    YesNoAnswers = {false};
    Calls.clear();
    Press(window, "DeleteTextureButton");
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Text, "Delete texture \"yellow.png\"?\n\n6 faces use this texture and "
                             "will have none. This cannot be undone.");
    ASSERT_EQ(Form->Textures().Count(), 2);
    YesNoAnswers = {true};
    Press(window, "DeleteTextureButton");
    ASSERT_EQ(Form->Textures().Count(), 1);
    TShownImages expected = before;
    for (auto& [name, faces] : expected)
        std::replace(faces.begin(), faces.end(), std::string("yellow.png"), std::string("none"));
    const TShownImages afterDelete = ShownImages(Form->Scene(), Form->Textures());
    EXPECT_EQ(afterDelete, expected);

    const std::string scene = Path("textured.qstn").toStdString();
    Form->Document().SaveToFile(scene, true);
    // What is shown after opening comes from the file, not from what was left in memory.
    for (TSceneObject* o : {cube, sphere, plane}) {
        o->TexId = 0;
        for (TMeshFace& f : o->GetBaseMesh()->Faces)
            f.TexId = 0;
    }
    FileAnswers.push_back(scene);
    YesNoAnswers = {true};
    Click("File", "Open...");
    ASSERT_EQ(Form->Textures().Count(), 1);
    EXPECT_EQ(ShownImages(Form->Scene(), Form->Textures()), afterDelete);
}

// After a texture is added or deleted, the Properties page's face list and an open Cap
// Holes window show the ids now in effect, so Apply writes what they show; an id no
// texture has is refused with a message naming it, and nothing is written.
TEST_F(TexturesWindowTest, PagesAndWindowsShowTheIdsInEffectAfterADelete)
{
    TTexturesForm* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    for (const char* name : {"red.png", "Wood.png", "wall.png"}) {
        FileAnswers.push_back(WriteImage(name, 4, 4, MakeRgbaPixel(120, 80, 40, 255)));
        Press(window, "AddTextureButton");
    }
    ASSERT_EQ(Form->Textures().Count(), 3);
    TSceneObject* plane = Form->AddPrimitiveObject(ptPlane);
    ASSERT_NE(plane, nullptr);
    Form->SelectObject(plane);
    for (TMeshFace& f : plane->GetBaseMesh()->Faces)
        f.TexId = 2;

    auto* modifiers = Form->findChild<TModifierPage*>(QStringLiteral("ModifierPage"));
    ASSERT_NE(modifiers, nullptr);
    int32_t capHoles = -1;
    for (int32_t i = 0; i < ModifierDescriptorCount(); ++i)
        if (GetModifierDescriptor(i).TypeId == "cap_holes")
            capHoles = i;
    modifiers->AddModifierMenuClick(capHoles);
    auto* cap = dynamic_cast<TCapHolesModifier*>(
        plane->GetModifiers().GetItem(plane->GetModifiers().Count() - 1));
    ASSERT_NE(cap, nullptr);
    cap->SetTextureId(3);
    TModifierSettingsForm* capWindow = modifiers->WindowManager().OpenEditor(
        &Form->Scene(), MakeModifierRef(plane->GetId(), cap->GetId()));
    ASSERT_NE(capWindow, nullptr);
    QLineEdit* capField = nullptr;
    for (QLineEdit* e : capWindow->findChildren<QLineEdit*>())
        if (e->property("tag").toInt() == 1)
            capField = e;
    ASSERT_NE(capField, nullptr);
    EXPECT_EQ(capField->text(), "3");

    // The face view of the Properties page.
    TEditorSelection& selection = Form->Selection();
    selection.ModelingOn = true;
    selection.ModelingSubMode = msFaces;
    selection.ClearElements();
    selection.SelectedFaces = {0};
    emit Form->Events().SelectionChanged();
    auto* combo = Form->findChild<QComboBox*>(QStringLiteral("FaceTextureCombo"));
    auto* label = Form->findChild<QLabel*>(QStringLiteral("FaceLabel"));
    auto* apply = Form->findChild<QPushButton*>(QStringLiteral("ApplyButton"));
    ASSERT_TRUE(combo && label && apply);
    EXPECT_EQ(combo->currentText(), "2");
    EXPECT_EQ(label->text(), "TexID: 2");

    struct TStep {
        const char* Name;
        std::function<void()> Do;
        int FaceId, CapId, Listed;  // Listed: entries of the face list, "0 = none" included
    } steps[] = {
        {"delete red.png",
         [&] {
             QTest::mouseClick(window->Cell(0), Qt::LeftButton, {}, QPoint(80, 60));
             YesNoAnswers = {true};
             Press(window, "DeleteTextureButton");
         },
         1, 2, 3},
        {"add one",
         [&] {
             FileAnswers.push_back(WriteImage("moss.png", 4, 4, MakeRgbaPixel(0, 90, 0, 255)));
             Press(window, "AddTextureButton");
         },
         1, 2, 4},
        {"delete Wood.png",
         [&] {
             QTest::mouseClick(window->Cell(0), Qt::LeftButton, {}, QPoint(80, 60));
             YesNoAnswers = {true};
             Press(window, "DeleteTextureButton");
         },
         0, 1, 3},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Do();
        EXPECT_EQ(plane->GetBaseMesh()->Faces[0].TexId, step.FaceId);
        EXPECT_EQ(combo->currentText(), QString::number(step.FaceId));
        EXPECT_EQ(label->text(), QStringLiteral("TexID: %1").arg(step.FaceId));
        EXPECT_EQ(combo->count(), step.Listed);
        EXPECT_EQ(cap->GetTextureId(), step.CapId);
        EXPECT_EQ(capField->text(), QString::number(step.CapId));
        // Apply writes what the page shows.
        QTest::mouseClick(apply, Qt::LeftButton);
        EXPECT_EQ(plane->GetBaseMesh()->Faces[0].TexId, step.FaceId);
    }

    // An id past the last texture is refused and named; the face keeps its texture.
    plane->GetBaseMesh()->Faces[0].TexId = 2;
    emit Form->Events().SelectionChanged();
    for (const char* typed : {"3", "7: gone.png", "2147483647"}) {
        SCOPED_TRACE(typed);
        Calls.clear();
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), QString::fromLatin1(typed));
        QTest::mouseClick(apply, Qt::LeftButton);
        ASSERT_EQ(Calls.size(), 1u);
        EXPECT_EQ(Calls[0].Kind, "warn");
        const std::string id = std::string(typed).substr(0, std::string(typed).find(':'));
        EXPECT_EQ(Calls[0].Text, "No texture has the id " + id + ".");
        EXPECT_EQ(plane->GetBaseMesh()->Faces[0].TexId, 2);
        EXPECT_EQ(combo->currentText(), "2");
    }
    // The last id there is taken.
    Calls.clear();
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("1"));
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(plane->GetBaseMesh()->Faces[0].TexId, 1);
}

// A scene saved with its textures and then moved without its textures folder: opening it
// names the files not found in the note shown after opening; their entries stay, and the
// next save writes their paths again.
TEST_F(TexturesWindowTest, OpeningNamesTextureFilesNotFound)
{
    ASSERT_TRUE(QDir(Folder.path()).mkpath("project/textures"));
    ASSERT_TRUE(QDir(Folder.path()).mkpath("moved"));
    TTexturesForm* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    for (const char* name : {"project/textures/brick.png", "project/textures/wall.png"}) {
        FileAnswers.push_back(WriteImage(name, 4, 4, MakeRgbaPixel(90, 90, 90, 255)));
        Press(window, "AddTextureButton");
    }
    ASSERT_EQ(Form->Textures().Count(), 2);
    Form->Document().SaveToFile(Path("project/scene.qstn").toStdString(), true);
    ASSERT_TRUE(QFile::rename(Path("project/scene.qstn"), Path("moved/scene.qstn")));

    Calls.clear();
    FileAnswers.push_back(Path("moved/scene.qstn").toStdString());
    YesNoAnswers = {true};
    Click("File", "Open...");
    const auto note = std::find_if(Calls.begin(), Calls.end(),
                                   [](const TDialogCall& c) { return c.Kind == "inform"; });
    ASSERT_NE(note, Calls.end());
    EXPECT_EQ(note->Caption, "Open");
    EXPECT_NE(note->Text.find("Texture files not found: textures/brick.png, textures/wall.png."),
              std::string::npos)
        << note->Text;
    ASSERT_EQ(Form->Textures().Count(), 2);

    // Once the files are back beside it, the saved scene finds them.
    Form->Document().SaveToFile(Path("moved/again.qstn").toStdString(), true);
    ASSERT_TRUE(QDir(Folder.path()).rename("project/textures", "moved/textures"));
    Calls.clear();
    FileAnswers.push_back(Path("moved/again.qstn").toStdString());
    YesNoAnswers = {true};
    Click("File", "Open...");
    EXPECT_TRUE(std::none_of(Calls.begin(), Calls.end(),
                             [](const TDialogCall& c) { return c.Kind == "inform"; }));
    ASSERT_EQ(Form->Textures().Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(Form->Textures().GetTexture(i).GLName, 0u) << i;
}

// A texture whose file was away when the scene was opened comes back with Refresh once
// the file is back: its size shows and the faces using it show it at once. The project
// names the same file as before, so it is not changed.
TEST_F(TexturesWindowTest, RefreshLoadsATextureWhoseFileIsBack)
{
    TTexturesForm* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    FileAnswers.push_back(WriteImage("tmpq.png", 8, 4, MakeRgbaPixel(0, 0, 255, 255)));
    Press(window, "AddTextureButton");
    ASSERT_EQ(Form->Textures().Count(), 1);
    TSceneObject* cube = Form->Scene().GetFirstObject();
    ASSERT_NE(cube, nullptr);
    cube->SetPosition(Vec3(0, 0, 0));
    cube->ApplyColorToVertices(Vec3(1, 1, 1));
    for (TMeshFace& f : cube->GetBaseMesh()->Faces)
        f.TexId = 1;
    cube->MarkMeshDirty();
    Form->Document().SaveToFile(Path("scene.qstn").toStdString(), true);
    ASSERT_TRUE(QFile::rename(Path("tmpq.png"), Path("tmpq_away.png")));

    Calls.clear();
    FileAnswers.push_back(Path("scene.qstn").toStdString());
    YesNoAnswers = {true};
    Click("File", "Open...");
    const auto note = std::find_if(Calls.begin(), Calls.end(),
                                   [](const TDialogCall& c) { return c.Kind == "inform"; });
    ASSERT_NE(note, Calls.end());
    EXPECT_NE(note->Text.find("show no texture until the files are back and Refresh is pressed "
                              "in the Textures window."),
              std::string::npos)
        << note->Text;
    ASSERT_EQ(Form->Textures().Count(), 1);
    EXPECT_EQ(Form->Textures().GetTexture(0).GLName, 0u);
    EXPECT_FALSE(Form->Document().IsModified());

    // The cinematic view looks at the cube's front face.
    Click("View", "Cinematic Window...");
    TCinematicForm* cinematic = FindCinematicView(*Form);
    ASSERT_NE(cinematic, nullptr);
    cinematic->ApplyCameraSettings({Vec3(0, 0, 2), 0, 0});
    const auto face = [&] {
        const QImage frame = cinematic->View()->grabFramebuffer();
        return frame.pixel(frame.width() / 2, frame.height() / 2);
    };
    EXPECT_GT(qRed(face()), 40);  // white, untextured

    ASSERT_TRUE(QFile::rename(Path("tmpq_away.png"), Path("tmpq.png")));
    window = OpenWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->CellCount(), 1);
    EXPECT_EQ(window->Cell(0)->SizeLabel->text(), "0x0");
    Press(window, "RefreshTexturesButton");
    const TTextureRec& rec = Form->Textures().GetTexture(0);
    EXPECT_NE(rec.GLName, 0u);
    EXPECT_EQ(rec.Width, 8);
    EXPECT_EQ(rec.Height, 4);
    EXPECT_EQ(rec.Name, "tmpq.png");
    ASSERT_EQ(window->CellCount(), 1);
    EXPECT_EQ(window->Cell(0)->SizeLabel->text(), "8x4");
    EXPECT_FALSE(Form->Document().IsModified());
    const QRgb blue = face();
    EXPECT_LT(qRed(blue), 20);
    EXPECT_LT(qGreen(blue), 20);
    EXPECT_GT(qBlue(blue), 40);
}

// An import that fails says which file and why in the window's warning; the count label
// keeps what the last import that worked said.
TEST_F(TexturesWindowTest, AFailedImportSaysWhichFileFailedAndWhy)
{
    TTexturesForm* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    FileAnswers.push_back(WriteImage("brick.png", 4, 4, MakeRgbaPixel(200, 80, 40, 255)));
    Press(window, "AddTextureButton");
    ASSERT_EQ(window->CountText(), "Added: brick.png");

    // A BMP whose pixels are stored in a way no reader takes (compression 9), and a PNG
    // cut short.
    QFile bmp(Path("odd.bmp"));
    ASSERT_TRUE(bmp.open(QIODevice::WriteOnly));
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    bytes[10] = 54;
    bytes[14] = 40;
    bytes[18] = 1;
    bytes[22] = 1;
    bytes[26] = 1;
    bytes[28] = 24;
    bytes[30] = 9;
    bmp.write(bytes + QByteArray(4, '\0'));
    bmp.close();
    QFile png(Path("brick.png"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray whole = png.readAll();
    png.close();
    QFile cut(Path("cut.png"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.left(whole.size() - 14));  // into the image data chunk's CRC
    cut.close();

    const struct {
        const char* Name;
        std::string Why;
    } cases[] = {
        {"odd.bmp", "The texture image could not be decoded. The BMP compression (9) is not "
                    "supported."},
        {"cut.png", "The texture image could not be decoded. The PNG file is truncated."},
        {"gone.png", "Texture file does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Calls.clear();
        FileAnswers.push_back(Path(c.Name).toStdString());
        Press(window, "AddTextureButton");
        ASSERT_EQ(Calls.size(), 2u);
        EXPECT_EQ(Calls[1].Kind, "warn");
        EXPECT_EQ(Calls[1].Caption, "Textures");
        EXPECT_EQ(Calls[1].Text, "Cannot import \"" + Path(c.Name).toStdString() + "\": " + c.Why);
        EXPECT_EQ(window->CountText(), "Added: brick.png");
        EXPECT_EQ(Form->Textures().Count(), 1);
    }
}

// A portrait photograph from a phone, stored on its side with the Exif orientation 6
// ("turn a quarter clockwise"), is listed and shown upright: 32 wide and 48 high, its red
// top half over its blue bottom half.
TEST_F(TexturesWindowTest, APhotographTakenUprightIsListedAndShownUpright)
{
    TTexturesForm* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    // Stored 48 wide and 32 high: turned a quarter clockwise, the stored left edge is the
    // top.
    RipperTest::TBytes rgb;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            const bool top = x < 24;
            rgb.insert(rgb.end(), {std::uint8_t(top ? 220 : 20), 20, std::uint8_t(top ? 20 : 220)});
        }
    RipperTest::WriteBytes(Path("portrait.jpg").toStdString(),
                           ExifBlocks::WithApp1(RipperTest::EncodeJpeg(48, 32, false, rgb),
                                                ExifBlocks::ExifBlock({.Orientation = 6})));
    FileAnswers.push_back(Path("portrait.jpg").toStdString());
    Press(window, "AddTextureButton");
    ASSERT_EQ(window->CellCount(), 1);
    EXPECT_EQ(window->Cell(0)->SizeLabel->text(), "32x48");
    EXPECT_EQ(Form->Textures().GetTexture(0).Width, 32);
    const QImage thumbnail = window->Cell(0)->Image->pixmap().toImage();
    ASSERT_FALSE(thumbnail.isNull());
    const QColor top = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 4);
    const QColor bottom = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() * 3 / 4);
    EXPECT_GT(top.red(), 180);
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 180);
    EXPECT_LT(bottom.red(), 60);
}

// An image past the limits is refused with the limit it broke and its size, the same
// words the texture ripper uses, not a bare "could not be imported".
TEST_F(TexturesWindowTest, AnImageTooLargeIsRefusedNamingTheLimitAndItsSize)
{
    TTexturesForm* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    const struct {
        const char* Name;
        std::uint32_t W, H;
        std::string Why;
    } cases[] = {
        {"panorama.png", 20000, 1500,
         "The image is 20000 x 1500 pixels; at most 16384 pixels a side can be opened."},
        {"strip.png", 16385, 64,
         "The image is 16385 x 64 pixels; at most 16384 pixels a side can be opened."},
        {"square.png", 8192, 8193,
         "The image is 8192 x 8193 pixels, 256.04 MB decoded; at most 256 MB of decoded pixels "
         "can be opened."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only the header: the size is refused before any pixel is read.
        RipperTest::WriteBytes(Path(c.Name).toStdString(), RipperTest::PngHeaderOnly(c.W, c.H));
        Calls.clear();
        FileAnswers.push_back(Path(c.Name).toStdString());
        Press(window, "AddTextureButton");
        ASSERT_EQ(Calls.size(), 2u);
        EXPECT_EQ(Calls[1].Kind, "warn");
        EXPECT_EQ(Calls[1].Text, "Cannot import \"" + Path(c.Name).toStdString() + "\": " + c.Why);
        EXPECT_EQ(Form->Textures().Count(), 0);
    }
}

// Both windows that open images offer one filter, which lists every extension the
// decoders take and matches it in any letter case, also where a desktop's dialog matches
// patterns case-sensitively.
TEST_F(TexturesWindowTest, ImageFiltersMatchEveryReadableNameInAnyCase)
{
    TTexturesForm* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    Calls.clear();
    Press(window, "AddTextureButton");
    ASSERT_FALSE(Calls.empty());
    EXPECT_EQ(Calls[0].Kind, "open");
    const std::string filter = Calls[0].Text;
    EXPECT_EQ(filter, ImageOpenFilter());
    Click("Tools", "Texture Ripper...");
    auto* ripper = Form->findChild<QWidget*>("TextureRipperForm");
    ASSERT_NE(ripper, nullptr);
    Calls.clear();
    Press(ripper, "OpenImageButton");
    ASSERT_FALSE(Calls.empty());
    EXPECT_EQ(Calls[0].Text, filter);

    // The patterns of the first entry, as a dialog that matches case-sensitively sees them.
    const std::string qtFilter = QtFileFilter(filter);
    ASSERT_TRUE(qtFilter.starts_with("Images (")) << qtFilter;
    const QString first = QString::fromStdString(qtFilter.substr(0, qtFilter.find(";;")));
    const QStringList patterns =
        first.mid(first.indexOf('(') + 1).chopped(1).split(' ', Qt::SkipEmptyParts);
    const auto shown = [&](const QString& Name) {
        for (const QString& p : patterns)
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(p))
                    .match(Name)
                    .hasMatch())
                return true;
        return false;
    };
    for (const char* name : {"a.png", "b.PNG", "c.jpg", "d.JPG", "e.jpeg", "f.JPEG", "g.Jpeg",
                             "h.bmp", "i.BMP", "j.BmP"}) {
        EXPECT_TRUE(shown(QString::fromLatin1(name))) << name;
        EXPECT_NE(ImageFileKindFromName(name), TImageFileKind::Unknown) << name;
    }
    for (const char* name : {"a.gif", "b.png.txt", "c.tiff", "png"})
        EXPECT_FALSE(shown(QString::fromLatin1(name))) << name;
}

TEST_F(TexturesWindowTest, OpensWithAsManyColumnsAsItsWidthHolds)
{
    Form->MakeTextureContextCurrent();
    for (int i = 0; i < 7; ++i)
        Form->Textures().ImportFile(
            WriteImage(QStringLiteral("t%1.png").arg(i).toLatin1().constData(), 8, 8,
                       MakeRgbaPixel(40 * i, 0, 0, 255)));
    Form->DoneTextureContext();

    // F7, as a user opens it.
    Form->activateWindow();
    (void)QTest::qWaitForWindowActive(Form.get());
    QTest::keyClick(Form.get(), Qt::Key_F7);
    auto* window = Form->findChild<TTexturesForm*>("TexturesForm");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* box = window->findChild<QScrollArea*>("TextureScrollBox");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(window->CellCount(), 7);

    // Every cell where the grid puts it for the client width the window shows, and at
    // least three columns in 540 pixels.
    const auto expectGrid = [&](int Columns) {
        const int width = box->viewport()->width();
        EXPECT_EQ(box->widget()->width(), width);
        for (int i = 0; i < window->CellCount(); ++i)
            EXPECT_EQ(window->Cell(i)->pos(), TextureCellPosition(i, width)) << i;
        int columns = 1;
        while (columns < window->CellCount() && window->Cell(columns)->y() == window->Cell(0)->y())
            ++columns;
        EXPECT_EQ(columns, Columns) << "client width " << width;
    };
    expectGrid(3);

    // A narrower and a wider window lay the cells out again.
    window->resize(220, 480);
    QTest::qWait(20);
    expectGrid(1);
    window->resize(900, 480);
    QTest::qWait(20);
    expectGrid(5);
}

// With the focus on the cells (by Tab), the arrow keys, Home and End select a texture,
// as a click does; "Delete Selected" then deletes the texture the keys chose.
TEST_F(TexturesWindowTest, TheArrowKeysHomeAndEndSelectCells)
{
    Form->MakeTextureContextCurrent();
    for (int i = 0; i < 7; ++i)
        Form->Textures().ImportFile(
            WriteImage(QStringLiteral("k%1.png").arg(i).toLatin1().constData(), 8, 8,
                       MakeRgbaPixel(30 * i, 0, 0, 255)));
    Form->DoneTextureContext();
    TTexturesForm* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->CellCount(), 7);
    auto* box = window->findChild<QScrollArea*>("TextureScrollBox");
    ASSERT_NE(box, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    box->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(box->hasFocus());
    const int columns = window->Cell(3)->y() == window->Cell(0)->y() ? 4 : 3;
    ASSERT_EQ(window->Cell(columns)->x(), window->Cell(0)->x());

    struct TCase {
        Qt::Key Key;
        int Selected;
    };
    const TCase cases[] = {
        {Qt::Key_Right, 0},  // nothing selected yet: the first
        {Qt::Key_Right, 1},      {Qt::Key_Down, 1 + columns},
        {Qt::Key_Left, columns}, {Qt::Key_Up, 0},
        {Qt::Key_Up, 0},  // stays in the first row
        {Qt::Key_Left, 0},       {Qt::Key_End, 6},
        {Qt::Key_Down, 6},       {Qt::Key_Right, 6},
        {Qt::Key_Home, 0},       {Qt::Key_End, 6},
    };
    for (const TCase& c : cases) {
        QTest::keyClick(box, c.Key);
        EXPECT_EQ(window->SelectedIndex(), c.Selected) << c.Key;
        for (int i = 0; i < window->CellCount(); ++i)
            EXPECT_EQ(window->Cell(i)->frameShadow() == QFrame::Sunken, i == c.Selected) << i;
    }

    // Each cell is named by its texture on the accessibility bus.
    EXPECT_EQ(window->Cell(6)->accessibleName(), "7: k6.png");
    EXPECT_EQ(box->accessibleName(), "Textures");

    YesNoAnswers.push_back(true);
    Press(window, "DeleteTextureButton");
    EXPECT_EQ(Form->Textures().Count(), 6);
    for (int i = 0; i < Form->Textures().Count(); ++i)
        EXPECT_NE(Form->Textures().GetTexture(i).Name, "k6.png");
}

// Two textures, Tab to the thumbnails, then the arrows: on the bus the thumbnails are a list
// of items named by their textures, the current one focused and selected.
TEST_F(TexturesWindowTest, TheThumbnailsAreAListWhoseCurrentItemFollowsTheKeys)
{
    Form->MakeTextureContextCurrent();
    Form->Textures().ImportFile(WriteImage("Stone.png", 8, 8, MakeRgbaPixel(90, 90, 90, 255)));
    Form->Textures().ImportFile(WriteImage("Wood.png", 8, 8, MakeRgbaPixel(140, 90, 40, 255)));
    Form->DoneTextureContext();
    TTexturesForm* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->CellCount(), 2);
    auto* box = window->findChild<QScrollArea*>("TextureScrollBox");
    ASSERT_NE(box, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->findChild<QPushButton*>("RefreshTexturesButton")->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 10 && !box->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(box->hasFocus());

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), "Textures");
    ASSERT_EQ(list->childCount(), 2);
    const char* names[] = {"1: Stone.png", "2: Wood.png"};
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface* item = list->child(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->object(), window->Cell(i));
        EXPECT_EQ(item->role(), QAccessible::ListItem) << i;
        EXPECT_EQ(item->text(QAccessible::Name), names[i]);
        ASSERT_NE(item->parent(), nullptr);
        EXPECT_EQ(item->parent()->object(), box);
        EXPECT_EQ(list->indexOfChild(item), i);
    }

    const struct {
        Qt::Key Key;
        int Current;
    } cases[] = {{Qt::Key_Right, 0}, {Qt::Key_Right, 1}, {Qt::Key_Left, 0}, {Qt::Key_End, 1}};
    for (const auto& c : cases) {
        QTest::keyClick(box, c.Key);
        for (int i = 0; i < 2; ++i) {
            const QAccessible::State state = list->child(i)->state();
            EXPECT_EQ(bool(state.selected), i == c.Current) << c.Key << " item " << i;
            EXPECT_EQ(bool(state.focused), i == c.Current) << c.Key << " item " << i;
            EXPECT_TRUE(state.selectable);
        }
        ASSERT_NE(list->focusChild(), nullptr) << c.Key;
        EXPECT_EQ(list->focusChild()->object(), window->Cell(c.Current)) << c.Key;
    }
    // Without the keyboard the current item is still selected, no longer focused.
    window->findChild<QPushButton*>("AddTextureButton")->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(list->child(1)->state().selected);
    EXPECT_FALSE(list->child(1)->state().focused);
}

}  // namespace
