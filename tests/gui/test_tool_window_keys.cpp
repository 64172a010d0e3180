// The tool windows worked from the keyboard alone: each opened by its key or menu, its
// buttons reached by Tab and pressed with Space, closed with Esc, and the keyboard back
// on the control of the main window that had it; the ripper's buttons take Space and
// Enter, menus opened by a key open at their control, and the cinematic window's menus
// have access keys.
#include "editor/uModifierPage.h"
#include "keyboard_test_support.h"
#include "main_form_test_support.h"
#include "modifiers/uModifierRegistry.h"
#include "modifiers/uModifierStack.h"
#include "ripper/ui/uRipperSourceView.h"
#include "ripper/ui/uTextureRipperForm.h"
#include "scene/uProjectTime.h"
#include "scene/uSceneObject.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

class ToolWindowKeysTest : public MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        ASSERT_TRUE(ActivateWindow(Form.get()));
        Form->GLView()->setFocus();
        PointerAway();
        Cube = Form->Scene().GetSelectedObject();
        ASSERT_NE(Cube, nullptr);
    }
    // The pointer rests at the lower left of the screen, over no window.
    static void PointerAway()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCursor::setPos(screen.bottomLeft() + QPoint(2, -2));
        QApplication::processEvents();
    }
    template <class W = QWidget>
    W* Control(const QWidget* Window, const char* Name) const
    {
        auto* w = Window->findChild<W*>(QString::fromLatin1(Name));
        EXPECT_NE(w, nullptr) << Name;
        return w;
    }
    QWidget* MainControl(const char* Name) const
    {
        if (std::string(Name) == "SceneTree")
            return Form->SceneTree();
        return Control(Form.get(), Name);
    }
    TModifierPage* ModifierPage() const
    {
        return Control<TModifierPage>(Form.get(), "ModifierPage");
    }
    int OpenCalls() const
    {
        return int(std::count_if(Calls.begin(), Calls.end(),
                                 [](const TDialogCall& c) { return c.Kind == "open"; }));
    }
    // A terrain, selected, and no other window open.
    void SelectATerrain()
    {
        if (!Terrain) {
            Terrain = Form->AddPrimitiveObject(ptTerrain);
            ASSERT_NE(Terrain, nullptr);
            CloseOtherWindows();
        }
        Form->SelectNode(Terrain->GetId());
    }
    // A twist on the cube and the keyboard on its row of the modifier list.
    void OnATwistsRow()
    {
        Form->SelectNode(Cube->GetId());
        Form->PanelTabs()->setCurrentWidget(ModifierPage());
        if (Cube->GetModifiers().Count() == 0)
            for (int32_t i = 0; i < ModifierDescriptorCount(); ++i)
                if (GetModifierDescriptor(i).TypeId == "twist")
                    ModifierPage()->AddModifierMenuClick(i);
        ASSERT_EQ(Cube->GetModifiers().Count(), 1);
        QListWidget* list = ModifierPage()->ModifierList();
        list->setFocus(Qt::TabFocusReason);
        PressKey(Qt::Key_Home);
    }
    void CloseOtherWindows() { ASSERT_TRUE(::CloseOtherWindows(Form.get())); }

    // Every tool window, opened by its key or menu from the main window.
    struct TWindowCase {
        const char* Name;
        const char* Start;  // the control of the main window that has the keyboard
        std::function<void(ToolWindowKeysTest&)> Prepare;
        std::function<void()> Open;
        std::set<std::string> Answers = {};  // error boxes its buttons answer with
        int FilesAsked = 0;                  // presses that ask for a file to open
        int Dialogs = 0;                     // presses that open another modal dialog
        bool OnlyWhenSlow = false;           // ... a progress, shown only for longer work
    };
    static std::vector<TWindowCase> WindowCases()
    {
        const auto none = [](ToolWindowKeysTest&) {};
        return {
            {"Cinematic", "GLView", none, [] { PressKey(Qt::Key_F12); }},
            {"Textures", "ApplyButton", none, [] { PressKey(Qt::Key_F7); }, {}, 1},
            // "Custom Fog Color..." asks for a colour.
            {"Environment", "LoopProjectCheck", none, [] { PressKey(Qt::Key_F8); }, {}, 0, 1},
            {"Camera", "FrameEdit", none, [] { PressKey(Qt::Key_F10); }},
            // "Erode (global)" shows its progress once it has run a while, and is
            // cancelled; quick work ends before the progress shows.
            {"Terrain",
             "SceneTree",
             [](ToolWindowKeysTest& t) { t.SelectATerrain(); },
             [] { PressKey(Qt::Key_F9); },
             {},
             0,
             1,
             true},
            {"Texture Ripper",
             "GLView",
             none,
             [] {
                 PressKey(Qt::Key_T, Qt::AltModifier);
                 PressKey(Qt::Key_R);
             },
             {},
             1},
            {"Floor Plan Builder",
             "TimelinePlay",
             none,
             [] {
                 PressKey(Qt::Key_T, Qt::AltModifier);
                 PressKey(Qt::Key_F);
             },
             // "Rename" asks for the name.
             {"Floor-plan polygon is empty or has no closing point", "Building has no floors"},
             0,
             1},
            {"Twist settings", "ModifierList", [](ToolWindowKeysTest& t) { t.OnATwistsRow(); },
             [] { PressKey(Qt::Key_Return); }},
        };
    }
    // Prepares the case, gives the keyboard to its start control and opens the window.
    QWidget* OpenWindow(const TWindowCase& c, QWidget*& Start)
    {
        c.Prepare(*this);
        Start = MainControl(c.Start);
        if (!Start)
            return nullptr;
        Start->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), Start);
        QWidget* w = OpenedWindow(c.Open);
        if (w)
            EXPECT_TRUE(ActivateWindow(w));
        return w;
    }
    // The keyboard is back on Control, in its active window.
    static bool KeyboardBackOn(QWidget* Control)
    {
        return QTest::qWaitFor([Control] {
            return QApplication::activeWindow() == Control->window() &&
                   QApplication::focusWidget() == Control;
        });
    }

    TSceneObject* Cube = nullptr;
    TSceneObject* Terrain = nullptr;
};

// Closes every modal dialog a press opens, and counts them.
class TDialogCloser {
public:
    TDialogCloser()
    {
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                d->reject();
                ++Closed;
            }
        });
        Timer.start();
    }
    int Closed = 0;

private:
    QTimer Timer;
};

bool Closes(const QAbstractButton* Button)
{
    return Button->text() == QLatin1String("Close");
}

// In the ripper Space and Enter (the keypad's too) press the focused button; Space pans
// the photograph only while its view has the keyboard or the pointer rests over it.
TEST_F(ToolWindowKeysTest, TheRippersButtonsTakeSpaceAndEnter)
{
    const auto openRipper = [] {
        return OpenedWindow([] {
            PressKey(Qt::Key_T, Qt::AltModifier);
            PressKey(Qt::Key_R);
        });
    };
    QPointer<QWidget> window = openRipper();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ActivateWindow(window));
    auto* ripper = qobject_cast<TTextureRipperForm*>(window.data());
    ASSERT_NE(ripper, nullptr);
    auto* open = Control<QPushButton>(ripper, "OpenImageButton");
    QWidget* view = Control<TRipperSourceView>(ripper, "RipperSourceView");
    struct TKey {
        int Key;
        Qt::KeyboardModifiers Modifiers;
    };
    const TKey presses[] = {
        {Qt::Key_Space, {}}, {Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}};
    int asked = 0;
    for (const TKey& k : presses) {
        SCOPED_TRACE(k.Key);
        ASSERT_TRUE(TabTo(open));
        QTest::keyClick(open, Qt::Key(k.Key), k.Modifiers);
        ASSERT_EQ(OpenCalls(), ++asked);
        EXPECT_FALSE(ripper->PanMode());
    }
    EXPECT_EQ(Calls.back().Caption, "Open Source Image");

    // The photo view with the keyboard pans with Space.
    view->setFocus(Qt::MouseFocusReason);
    QTest::keyPress(view, Qt::Key_Space);
    EXPECT_TRUE(ripper->PanMode());
    QTest::keyRelease(view, Qt::Key_Space);
    EXPECT_FALSE(ripper->PanMode());
    // So does the pointer over it, whatever control has the keyboard.
    ASSERT_TRUE(TabTo(open));
    QCursor::setPos(view->mapToGlobal(view->rect().center()));
    QApplication::processEvents();
    QTest::keyPress(open, Qt::Key_Space);
    EXPECT_TRUE(ripper->PanMode());
    QTest::keyRelease(open, Qt::Key_Space);
    EXPECT_FALSE(ripper->PanMode());
    EXPECT_EQ(OpenCalls(), asked);
    PointerAway();

    // "Close" closes by Space and by Enter.
    for (const int key : {int(Qt::Key_Space), int(Qt::Key_Return)}) {
        SCOPED_TRACE(key);
        if (!window) {
            window = openRipper();
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(ActivateWindow(window));
        }
        auto* close = Control<QPushButton>(window, "CloseButton");
        ASSERT_TRUE(TabTo(close));
        QTest::keyClick(close, Qt::Key(key));
        EXPECT_TRUE(!window || !window->isVisible());
        // The main window has the keyboard again once the X server says so.
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == Form.get(); }));
        window = nullptr;
    }
}

// Esc closes every tool window and settings window, and the keyboard goes back to the
// control of the main window that had it.
TEST_F(ToolWindowKeysTest, EscClosesEachToolWindowAndGivesTheKeyboardBack)
{
    for (const TWindowCase& c : WindowCases()) {
        SCOPED_TRACE(c.Name);
        CloseOtherWindows();
        QWidget* start = nullptr;
        QPointer<QWidget> window = OpenWindow(c, start);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(start, nullptr);
        PressKey(Qt::Key_Escape);
        EXPECT_TRUE(!window || !window->isVisible());
        EXPECT_TRUE(KeyboardBackOn(start))
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : std::string("nothing"));
    }
}

// While a list's popup is open or a drag runs, Esc ends that, and only the next Esc
// closes the window.
TEST_F(ToolWindowKeysTest, EscEndsAnOpenListOrADragFirst)
{
    std::string message;
    TRgbaImage photo(64, 48);
    ASSERT_TRUE(TRgbaImage::SaveToPngFile(&photo, Path("photo.png").toStdString(), message));
    QPointer<QWidget> window = OpenedWindow([] {
        PressKey(Qt::Key_T, Qt::AltModifier);
        PressKey(Qt::Key_R);
    });
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ActivateWindow(window));
    auto* ripper = qobject_cast<TTextureRipperForm*>(window.data());
    ASSERT_TRUE(ripper->LoadSourceFile(Path("photo.png").toStdString()));

    // The output size list, opened from the keyboard.
    auto* sizes = Control<QComboBox>(ripper, "OutputSizeList");
    ASSERT_TRUE(TabTo(sizes));
    PressKey(Qt::Key_Space);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    PressKey(Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ASSERT_TRUE(window && window->isVisible());

    // A corner dragged: Esc ends the drag where it is, and the release that follows
    // moves nothing.
    QWidget* view = Control<TRipperSourceView>(ripper, "RipperSourceView");
    TTextureRipperController& c = ripper->Controller();
    const TRipperScreenPoint s = c.ImageToScreen(c.Session().GetPoint(2));
    const QPoint from(int(s.X), int(s.Y)), to = from + QPoint(-20, -10);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    ASSERT_EQ(c.DragMode(), TRipperDragMode::Corner);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    const TRipperPoint dragged = c.Session().GetPoint(2);
    PressKey(Qt::Key_Escape);
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(c.DragMode(), TRipperDragMode::None);
    QMouseEvent later(QEvent::MouseMove, QPointF(from), view->mapToGlobal(QPointF(from)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &later);
    QTest::mouseRelease(view, Qt::LeftButton, {}, from);
    EXPECT_EQ(c.Session().GetPoint(2).X, dragged.X);
    EXPECT_EQ(c.Session().GetPoint(2).Y, dragged.Y);
    ASSERT_TRUE(window && window->isVisible());

    PressKey(Qt::Key_Escape);
    EXPECT_TRUE(!window || !window->isVisible());
}

// A keyboard user works each tool window: it opens by its key or menu, Tab reaches each
// of its buttons and Space presses it (a file dialog asked for is answered at once), Esc
// closes it and the keyboard is back where it was; a "Close" button closes it as well.
TEST_F(ToolWindowKeysTest, EachToolWindowWorksFromTheKeyboardAlone)
{
    for (const TWindowCase& c : WindowCases()) {
        SCOPED_TRACE(c.Name);
        CloseOtherWindows();
        QWidget* start = nullptr;
        QPointer<QWidget> window = OpenWindow(c, start);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(start, nullptr);

        TDialogCloser dialogs;
        const int filesAsked = OpenCalls();
        std::set<QAbstractButton*> pressed;
        QString closeButton;
        std::map<QTabBar*, int> tabLandings;
        const auto pagesLeft = [&] {
            return std::any_of(tabLandings.begin(), tabLandings.end(), [](const auto& t) {
                return t.first->currentIndex() + 1 < t.first->count();
            });
        };
        QWidget* first = nullptr;
        bool tab = true;
        for (int i = 0; i < 600; ++i) {
            if (tab)
                PressKey(Qt::Key_Tab);
            tab = true;
            // After a dialog closed the window has the keyboard once the X server says so.
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }));
            QWidget* f = QApplication::focusWidget();
            ASSERT_EQ(f->window(), window.data()) << "Tab left the window";
            if (auto* bar = qobject_cast<QTabBar*>(f)) {
                // Back on the page tabs: the page is done, the next one follows.
                if (tabLandings[bar]++ > 0 && bar->currentIndex() + 1 < bar->count())
                    PressKey(Qt::Key_Right);
                else if (tabLandings[bar] > 1 && !pagesLeft())
                    break;
                continue;
            }
            if (f == first && !pagesLeft())
                break;
            if (!first)
                first = f;
            auto* button = qobject_cast<QAbstractButton*>(f);
            if (!button || pressed.count(button))
                continue;
            pressed.insert(button);
            if (Closes(button)) {
                closeButton = button->objectName();
                continue;
            }
            SCOPED_TRACE(button->objectName().toStdString() + " " + button->text().toStdString());
            PressKey(Qt::Key_Space);
            ASSERT_TRUE(window && window->isVisible()) << button->text().toStdString();
            if (QApplication::activeWindow() != window)
                ASSERT_TRUE(ActivateWindow(window));
            // A button its press disabled handed the keyboard on to the next control.
            if (QApplication::focusWidget() != button && button->isEnabled())
                button->setFocus(Qt::TabFocusReason);
            tab = QApplication::focusWidget() == button;
        }
        // The window's answers to buttons pressed with nothing to work on.
        EXPECT_EQ(std::set<std::string>(Errors.begin(), Errors.end()), c.Answers);
        // A file asked for went to the scripted dialog; other dialogs opened and were closed.
        EXPECT_EQ(OpenCalls() - filesAsked, c.FilesAsked);
        if (c.OnlyWhenSlow)
            EXPECT_LE(dialogs.Closed, c.Dialogs);
        else
            EXPECT_EQ(dialogs.Closed, c.Dialogs);
        Errors.clear();
        // Every button Tab can reach was reached (of a group of choices, the chosen one).
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus) &&
                (!b->autoExclusive() || b->isChecked()))
                EXPECT_TRUE(pressed.count(b))
                    << b->objectName().toStdString() << " " << b->text().toStdString();
        PressKey(Qt::Key_Escape);
        EXPECT_TRUE(!window || !window->isVisible());
        EXPECT_TRUE(KeyboardBackOn(start));

        if (!closeButton.isEmpty()) {
            window = OpenWindow(c, start);
            ASSERT_NE(window, nullptr);
            auto* close = window->findChild<QAbstractButton*>(closeButton);
            ASSERT_NE(close, nullptr);
            ASSERT_TRUE(TabTo(close));
            PressKey(Qt::Key_Space);
            EXPECT_TRUE(!window || !window->isVisible());
            EXPECT_TRUE(KeyboardBackOn(start));
        }
    }
}

// A menu opened from the keyboard opens at the control: "Add Modifier..." below the
// button, the hierarchy tree's popup at the current row; a click's menu stays at the
// pointer.
TEST_F(ToolWindowKeysTest, AMenuOpenedByAKeyOpensAtItsControl)
{
    Form->PanelTabs()->setCurrentWidget(ModifierPage());
    auto* add = Control<QPushButton>(Form.get(), "Add Modifier...");
    QMenu* menu = ModifierPage()->AddModifierMenu();
    ASSERT_TRUE(TabTo(add));
    PressKey(Qt::Key_Space);
    ASSERT_EQ(QApplication::activePopupWidget(), menu);
    EXPECT_EQ(menu->pos(), add->mapToGlobal(QPoint(0, add->height())));
    PressKey(Qt::Key_Escape);
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);

    // Clicked, it opens at the pointer.
    const QPoint inside(add->width() - 5, add->height() / 2);
    QCursor::setPos(add->mapToGlobal(inside));
    QApplication::processEvents();
    QTest::mouseClick(add, Qt::LeftButton, {}, inside);
    ASSERT_EQ(QApplication::activePopupWidget(), menu);
    EXPECT_EQ(menu->pos(), add->mapToGlobal(inside));
    menu->close();
    PointerAway();

    // The tree's popup by the menu key, at the current row.
    Form->CreateMenuClick(ptSphere);
    Form->CreateMenuClick(ptCone);
    QTreeWidget* tree = Form->SceneTree();
    ASSERT_TRUE(TabTo(tree));
    QTreeWidgetItem* row = tree->currentItem();
    ASSERT_NE(row, nullptr);
    const QRect rowRect = tree->visualItemRect(row);
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(Form->windowHandle(), &request);
    QApplication::processEvents();
    QMenu* popup = Form->SceneTree()->PopupMenu();
    ASSERT_EQ(QApplication::activePopupWidget(), popup);
    const QPoint rowBottom = tree->viewport()->mapToGlobal(rowRect.bottomLeft());
    EXPECT_EQ(popup->pos().x(), rowBottom.x());
    EXPECT_EQ(popup->pos().y(), rowBottom.y() + 1);
    PressKey(Qt::Key_Escape);
}

// The cinematic window's menus and items carry access keys, no two alike in one menu,
// and Alt with a menu's key opens it.
TEST_F(ToolWindowKeysTest, TheCinematicMenusHaveAccessKeys)
{
    auto* cinematic = qobject_cast<QMainWindow*>(OpenedWindow([] { PressKey(Qt::Key_F12); }));
    ASSERT_NE(cinematic, nullptr);
    ASSERT_TRUE(ActivateWindow(cinematic));
    ExpectOwnAccessKeys(*cinematic->menuBar());
    for (const auto& [key, title] : {std::pair{Qt::Key_F, "File"}, std::pair{Qt::Key_V, "View"}}) {
        SCOPED_TRACE(title);
        PressKey(key, Qt::AltModifier);
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(PlainCaption(menu->menuAction()), QString::fromLatin1(title));
        PressKey(Qt::Key_Escape);
        PressKey(Qt::Key_Escape);
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
        ASSERT_TRUE(cinematic->isVisible());
    }
}

}  // namespace
