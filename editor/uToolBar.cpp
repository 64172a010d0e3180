/*
 * Builds the main form's tool bar from fixed tables of buttons and keeps each button's down state
 * in step with the editor. The tool buttons choose the transform tool, the modelling buttons
 * toggle modelling, choose its element kind or select all, and the tool-window buttons stay hidden
 * until InstallToolButton gives them an action. Every checkable button goes through
 * ConnectToolBarButton, which runs its handler guarded and then redraws all the buttons from the
 * editor's state through ShowTool and RefreshModelingButtons. SetDown blocks signals, so these
 * redraws never run the handlers again.
 */
#include "editor/uToolBar.h"

#include "editor/uMainForm.h"

#include "editor/modes/uModelingMode.h"
#include "editor/modes/uObjectTransformMode.h"
#include "editor/uViewportInput.h"
#include "render/uErrorBox.h"
#include "render/uGLView.h"

#include <QSignalBlocker>
#include <QToolButton>

#include <cassert>

// ShowTool pairs these entries with FToolButtons by index and compares each Tag with
// int(TGizmoMode), so the order and the tags must agree with the tools.
const TToolButtonSpec kToolButtons[4] = {
    {"Select", 4, 54, 0},
    {"Move", 60, 54, 1},
    {"Scale", 116, 54, 2},
    {"Rotate", 172, 54, 3},
};

namespace {

// Sets a button's down state without it reporting an activation.
void SetDown(QAbstractButton* Button, bool Down)
{
    // Null slots are skipped, so an array whose buttons are not all built can be passed.
    if (Button == nullptr)
        return;
    // Without the blocker, setChecked would emit toggled and run ConnectToolBarButton's handler
    // again from inside a redraw.
    const QSignalBlocker quiet(Button);
    Button->setChecked(Down);
}

// Only the button whose Tag equals the tool is shown down; every other one comes up.
void ShowTool(const std::array<QToolButton*, 4>& Buttons, TGizmoMode Tool)
{
    for (size_t i = 0; i < Buttons.size(); ++i)
        SetDown(Buttons[i], kToolButtons[i].Tag == int(Tool));
}

}  // namespace

// The checkable buttons are in no exclusive group, so every activation toggles them, even
// of the button that is down: a click by mouse or keyboard, and an assistive tool's toggle
// or press. Each toggle runs the handler, and the buttons then show the editor's state.
void TMainForm::ConnectToolBarButton(QToolButton* Button, std::function<void()> Handler)
{
    // The handler is moved into the lambda, so it lives as long as the connection does.
    connect(Button, &QToolButton::toggled, this, [this, Handler = std::move(Handler)] {
        RunGuarded(this, Handler);
        // Once Destroying is set, the buttons are not touched after the handler.
        if (Destroying)
            return;
        // The buttons are redrawn from the state rather than from the toggle, so a button whose
        // change the handler did not carry out flips back.
        ShowTool(FToolButtons, ObjectTransform().Tool());
        RefreshModelingButtons();
    });
}

void TMainForm::BuildToolButtons()
{
    // The loop is bounded by FToolButtons, which ShowTool shows holds four, one for each entry of
    // kToolButtons.
    for (size_t i = 0; i < FToolButtons.size(); ++i) {
        const TToolButtonSpec& spec = kToolButtons[i];
        auto* b = new QToolButton(FToolBarPanel);
        b->setObjectName(QStringLiteral("ToolButton%1").arg(QString::fromLatin1(spec.Caption)));
        b->setText(QString::fromLatin1(spec.Caption));
        b->setGeometry(spec.Left, 3, spec.Width, 24);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::TabFocus);
        // Move starts down; ShowTool corrects it at the first redraw.
        b->setChecked(spec.Tag == int(gmMove));
        const int tag = spec.Tag;
        ConnectToolBarButton(b, [this, tag] { ToolButtonClick(tag); });
        FToolButtons[i] = b;
    }
    BuildModelingButtons();
}

// "Edit" toggles modelling; "Vert", "Edge" and "Face" choose what it picks; "All [A]"
// selects every element of that kind.
const TToolButtonSpec kModelingButtons[5] = {
    {"Edit", 236, 54, 4}, {"Vert", 300, 46, 5},     {"Edge", 348, 46, 6},
    {"Face", 396, 46, 7}, {"All [A]", 452, 60, -1},
};

void TMainForm::BuildModelingButtons()
{
    for (const TToolButtonSpec& spec : kModelingButtons) {
        auto* b = new QToolButton(FToolBarPanel);
        const QString caption = QString::fromLatin1(spec.Caption);
        // The name uses the caption up to its first space: "All [A]" gives "ToolButtonAll", and
        // the other captions are used whole.
        b->setObjectName(QStringLiteral("ToolButton") +
                         caption.left(caption.indexOf(QLatin1Char(' ')) < 0
                                          ? caption.size()
                                          : caption.indexOf(QLatin1Char(' '))));
        b->setText(caption);
        b->setGeometry(spec.Left, 3, spec.Width, 24);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::TabFocus);
        const int tag = spec.Tag;
        // Tag 4 is Edit, tags 5 to 7 are the element kinds, stored at tag - 5 (Vert 0, Edge 1,
        // Face 2), and -1 is Select All.
        if (tag == 4) {
            b->setCheckable(true);
            EditButton = b;
            ConnectToolBarButton(b, [this, tag] { ToolButtonClick(tag); });
        } else if (tag >= 5) {
            b->setCheckable(true);
            // Face starts down.
            b->setChecked(tag == 7);
            SubModeButtons[size_t(tag - 5)] = b;
            ConnectToolBarButton(b, [this, tag] { SubModeButtonClick(tag); });
        } else {
            // Select All is not checkable, so it uses clicked and skips the redraw that follows a
            // toggle.
            connect(b, &QToolButton::clicked, this,
                    [this] { RunGuarded(this, [&] { SelectAllClick(); }); });
        }
    }
}

void TMainForm::RefreshModelingButtons()
{
    // Before BuildModelingButtons runs, EditButton is null and there is nothing to redraw.
    if (!EditButton || Destroying)
        return;
    const bool on = SelectionState.ModelingOn;
    SetDown(EditButton, on);
    // Red with white text while modelling; the normal face otherwise.
    EditButton->setStyleSheet(on ? QStringLiteral("QToolButton { background: #ff0000; color: "
                                                  "#ffffff; }")
                                 : QString());
    // Outside modelling, SubModeShown keeps the last kind chosen, so that choice stays on show.
    if (on)
        SubModeShown = SelectionState.ModelingSubMode;
    // A button is down when its index equals SubModeShown: with 2, only Face is down.
    for (size_t i = 0; i < SubModeButtons.size(); ++i)
        SetDown(SubModeButtons[i], int(i) == SubModeShown);
}

TObjectTransformMode& TMainForm::ObjectTransform()
{
    return ViewInput->Transform();
}

TModelingMode& TMainForm::Modeling()
{
    return ViewInput->Modeling();
}

void TMainForm::LeaveModelingMode()
{
    if (SelectionState.ModelingOn)
        Modeling().LeaveModelingMode();
}

void TMainForm::SubModeButtonClick(int Tag)
{
    int32_t kind = 0;
    // A tag with no mesh element kind is ignored.
    if (!TryGetMeshElementKind(Tag, kind))
        return;
    // While modelling, the mode changes the kind and RefreshModelingButtons then reads it back
    // from SelectionState.
    if (SelectionState.ModelingOn)
        Modeling().SetSubMode(kind);
    else
        SubModeShown = kind;  // outside modelling only the buttons' look changes
    RefreshModelingButtons();
}

void TMainForm::SelectAllClick()
{
    if (!SelectionState.ModelingOn)
        return;
    Modeling().ModelingSelectAll();
    // Listeners hear of the new selection, and focus goes back to the view so that the next keys
    // reach it and not the button.
    emit EditorEvents->SelectionChanged();
    if (FGLView) {
        FGLView->setFocus();
        FGLView->update();
    }
}

// The tool-window buttons, hidden until a subsystem installs what they do.
const TToolButtonSpec kToolWindowButtons[2] = {
    {"Push Cam", 514, 70, -1},
    {"Floor Plan", 588, 90, -1},
};

void TMainForm::BuildToolWindowButtons()
{
    for (const TToolButtonSpec& spec : kToolWindowButtons) {
        auto* b = new QToolButton(FToolBarPanel);
        // Spaces are removed from the name: "Push Cam" gives "ToolButtonPushCam".
        b->setObjectName(QStringLiteral("ToolButton%1")
                             .arg(QString::fromLatin1(spec.Caption).remove(QLatin1Char(' '))));
        b->setText(QString::fromLatin1(spec.Caption));
        b->setGeometry(spec.Left, 3, spec.Width, 24);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::TabFocus);
        b->setVisible(false);
        // Registered under the caption, which InstallToolButton must then pass exactly.
        InstalledButtons[spec.Caption] = b;
    }
}

void TMainForm::InstallToolButton(const std::string& Caption, std::function<void()> Click)
{
    const auto it = InstalledButtons.find(Caption);
    assert(it != InstalledButtons.end());
    QToolButton* b = it->second;
    // Each call adds another connection to the same button.
    connect(b, &QToolButton::clicked, this,
            [this, Click = std::move(Click)] { RunGuarded(this, [&] { Click(); }); });
    b->setVisible(true);
}

void TMainForm::InstallPushCamera(std::function<void()> Push)
{
    // Kept as well as installed, so that F6 in the views can run the same action.
    PushCamera = Push;
    InstallToolButton("Push Cam", std::move(Push));
}

void TMainForm::ToolButtonClick(int Tag)
{
    // Tags from gmSelect to gmRotate set a tool; 4 toggles modelling; any other tag only redraws.
    if (Tag >= gmSelect && Tag <= gmRotate)
        SetTool(TGizmoMode(Tag));
    else if (Tag == 4)
        ViewInput->ToggleModeling();
    RefreshModelingButtons();  // the button's down state follows the result
}

void TMainForm::SetTool(TGizmoMode Tool)
{
    // The mode takes the tool first; the buttons, the status bar and the cursor then show it.
    ObjectTransform().SetTool(Tool);
    ShowTool(FToolButtons, Tool);
    SelectionState.ClearHover();
    UpdateStatusBar();
    ResetViewCursor();
    if (FGLView)
        FGLView->update();
}
