/*
 * Lists the selected scene object's modifier stack and edits it in place. UpdateModifierList
 * rebuilds the rows and the parallel RowIds from the stack whenever the editor reports a
 * selection, scene, history or document change. It keeps the selected modifier by id, evaluates
 * the object to show its message, and hides the stack controls while modelling is on. Each button
 * handler maps the selected row to a modifier id through RowIds, acts on the object, and hands
 * Edited whether anything changed. The add popup is filled from the modifier registry just before
 * it shows, and only when the number of registered types differs from the last build.
 */
#include "editor/uModifierPage.h"

#include "document/uProjectDocument.h"
#include "editor/api/uBusyCursor.h"
#include "editor/api/uControlKeys.h"
#include "editor/api/uEditorContext.h"
#include "editor/api/uOpenableList.h"
#include "modifiers/uModifierRegistry.h"
#include "modifiers/uModifierStack.h"
#include "modifiers/uModifiers.h"
#include "modifiers/ui/uModifierWindowManager.h"
#include "render/uErrorBox.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <QCursor>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

namespace {

// Compares through QString with Qt's case folding, so "Deform" and "deform" count as the same
// category.
bool SameTextAscii(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

TModifierPage::TModifierPage(TEditorContext& Context, QWidget* Parent)
    : QWidget(Parent), Context(Context)
{
    setObjectName(QStringLiteral("ModifierPage"));
    Windows = std::make_unique<TModifierWindowManager>(Context);
    BuildModifierPanel();
    // Each of the five events below runs this one guarded refresh. DocumentEdited is among them,
    // so Edited(false) ends with a second rebuild of the list.
    const auto refresh = [this] { RunGuarded(this, [this] { UpdateModifierList(); }); };
    TEditorEvents& events = Context.Events();
    connect(&events, &TEditorEvents::SelectionChanged, this, refresh);
    connect(&events, &TEditorEvents::SceneChanged, this, refresh);
    connect(&events, &TEditorEvents::HistoryChanged, this, refresh);
    connect(&events, &TEditorEvents::DocumentReplaced, this, refresh);
    connect(&events, &TEditorEvents::DocumentEdited, this, refresh);
}

TModifierPage::~TModifierPage() = default;

void TModifierPage::BuildModifierPanel()
{
    auto* title = new QLabel(QStringLiteral("Modifier Stack"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->adjustSize();
    title->move(8, 6);
    // StackControls gathers the title, the list and the buttons. Message is left out, so the
    // evaluation message stays visible while modelling is on.
    StackControls.push_back(title);

    List = new TOpenableList(this);
    List->setObjectName(QStringLiteral("ModifierList"));
    List->setAccessibleName(QStringLiteral("Modifier Stack"));
    List->setGeometry(8, 28, 244, 80);
    StackControls.push_back(List);
    // A double-click, Enter or the row's default accessible action.
    connect(List, &TOpenableList::RowOpened, this,
            [this] { RunGuarded(this, [this] { ModifierListDblClick(); }); });

    // Makes a button whose object name is its caption and whose height is its size hint. Its click
    // runs the given member function through RunGuarded, and the button is registered among the
    // stack controls.
    const auto button = [this](const QString& Caption, int X, int Y, int W,
                               void (TModifierPage::*Click)()) {
        auto* b = new QPushButton(Caption, this);
        b->setObjectName(Caption);
        b->setGeometry(X, Y, W, b->sizeHint().height());
        connect(b, &QPushButton::clicked, this,
                [this, Click] { RunGuarded(this, [&] { (this->*Click)(); }); });
        StackControls.push_back(b);
        return b;
    };
    // Only the Add button is kept, because the popup is placed relative to it.
    AddButton = button(QStringLiteral("Add Modifier..."), 8, 112, 130,
                       &TModifierPage::AddModifierButtonClick);
    button(QStringLiteral("Del"), 142, 112, 50, &TModifierPage::DeleteModifierClick);
    button(QStringLiteral("Dup"), 194, 112, 55, &TModifierPage::DuplicateModifierClick);
    button(QStringLiteral("Up"), 8, 138, 56, &TModifierPage::MoveModifierUpClick);
    button(QStringLiteral("Down"), 68, 138, 56, &TModifierPage::MoveModifierDownClick);
    button(QStringLiteral("Clear Stack"), 148, 138, 100, &TModifierPage::ClearStackClick);

    Message = new QLabel(this);
    Message->setObjectName(QStringLiteral("ModifierMessage"));
    Message->setWordWrap(true);
    Message->setStyleSheet(QStringLiteral("color: #b00000;"));
    Message->setGeometry(8, 170, 244, 80);
    Message->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The popup depends only on the registry. It is filled just before it shows, never
    // inside the click of one of its own items.
    AddMenu = new QMenu(this);
    AddMenu->setObjectName(QStringLiteral("AddModifierMenu"));
    connect(AddMenu, &QMenu::aboutToShow, this, [this] {
        // MenuTypeCount starts at -1, so the first show always builds the menu. After that, a menu
        // built from 5 types is kept while 5 are registered and rebuilt once there are 6.
        if (MenuTypeCount != ModifierDescriptorCount())
            BuildAddModifierMenu(AddMenu);
    });
    // Fills the list and sets the controls' visibility before any event has arrived.
    UpdateModifierList();
}

TSceneObject* TModifierPage::SelectedObject() const
{
    return Context.Document().GetScene().GetSelectedObject();
}

QListWidget* TModifierPage::ModifierList() const
{
    return List;
}

int TModifierPage::SelectedRow() const
{
    // Returns -1 when the list does not exist yet.
    return List ? List->SelectedRow() : -1;
}

void TModifierPage::UpdateModifierList()
{
    if (!List)
        return;
    // The selected modifier stays selected while it is listed.
    const int oldRow = SelectedRow();
    // Remembers the id rather than the row, because deleting or moving a modifier shifts the rows.
    // A value of 0 stands for no selection, and only a nonzero id is restored below.
    const uint32_t selectedId =
        oldRow >= 0 && oldRow < int(RowIds.size()) ? RowIds[size_t(oldRow)] : 0;
    // Painting is paused while the list is cleared and refilled, so the half-built list never
    // shows.
    List->setUpdatesEnabled(false);
    List->clear();
    RowIds.clear();
    TSceneObject* object = SelectedObject();
    QString message;
    if (object) {
        const TModifierStack& stack = object->GetModifiers();
        for (int32_t i = 0; i < stack.Count(); ++i) {
            const TModifier* m = stack.GetItem(i);
            QString text = QString::fromStdString(m->GetDisplayName());
            if (!m->GetEnabled())
                text.prepend(QStringLiteral("(disabled) "));
            List->addItem(text);
            // Row i always holds the id of stack item i. Every handler relies on this to turn a
            // row into a modifier.
            RowIds.push_back(m->GetId());
        }
        // The views draw the object anyway; evaluating it here tells whether the stack's
        // output was refused, and why.
        object->Evaluate();
        message = QString::fromStdString(object->GetEvaluationMessage());
    }
    const auto it = std::find(RowIds.begin(), RowIds.end(), selectedId);
    // For ids [4,7,9] with 7 selected (row 1), moving 7 up gives [7,4,9] and selects row 0. If the
    // id was deleted, no row is made current.
    if (selectedId != 0 && it != RowIds.end())
        List->setCurrentRow(int(it - RowIds.begin()));
    List->setUpdatesEnabled(true);
    Message->setText(message);
    // Modelling edits the base mesh: the stack's controls wait until it ends.
    const bool modeling = Context.Selection().ModelingOn;
    for (QWidget* w : StackControls) {
        w->setVisible(!modeling);
        w->setEnabled(!modeling);
    }
}

void TModifierPage::BuildAddModifierMenu(QMenu* Menu)
{
    // Submenus from the previous build are removed with deleteLater, so a submenu is not destroyed
    // inside one of its own events.
    for (QAction* a : Menu->actions())
        if (QMenu* sub = a->menu())
            sub->deleteLater();
    Menu->clear();
    const int32_t count = ModifierDescriptorCount();
    // Categories in the order of their first entry, compared ignoring letter case, and
    // each entry filed under its category the same way.
    std::vector<std::string> categories;
    // Categories keep the spelling and order of their first entry. For categories "Deform",
    // "Generate", "deform" this gives two submenus, Deform then Generate, and the third entry goes
    // under Deform.
    for (int32_t i = 0; i < count; ++i) {
        const std::string& c = GetModifierDescriptor(i).Category;
        if (std::none_of(categories.begin(), categories.end(),
                         [&](const std::string& k) { return SameTextAscii(k, c); }))
            categories.push_back(c);
    }
    for (const std::string& category : categories) {
        // An empty category is titled "Other".
        QMenu* sub = Menu->addMenu(category.empty() ? QStringLiteral("Other")
                                                    : QString::fromStdString(category));
        for (int32_t i = 0; i < count; ++i) {
            const TModifierDescriptor& d = GetModifierDescriptor(i);
            if (!SameTextAscii(d.Category, category))
                continue;
            QAction* item = sub->addAction(QString::fromStdString(d.DisplayName));
            // The action's data and the handler's captured value are both the descriptor index,
            // which AddModifierMenuClick passes to CreateModifierByIndex.
            item->setData(i);
            connect(item, &QAction::triggered, this,
                    [this, i] { RunGuarded(this, [&] { AddModifierMenuClick(i); }); });
        }
    }
    // Stores the count that the aboutToShow check compares against.
    MenuTypeCount = count;
}

void TModifierPage::Edited(bool Changed)
{
    // The list shows the evaluation's message: the edit's wait starts here.
    TEditWait::Instance().Begin();
    // Rebuilds the list after any edit, changed or not, so the message reflects the new
    // evaluation.
    UpdateModifierList();
    // The stack is saved with the object: a change of it is a change of the project.
    if (Changed)
        Context.ProjectEdited();
    else
        emit Context.Events().DocumentEdited();
}

void TModifierPage::AddModifierButtonClick()
{
    // A click's menu at the pointer, a key's below the button.
    PopupMenuFor(*AddMenu, *AddButton, AddButton->rect(),
                 PointerOver(*AddButton) ? std::optional(QCursor::pos()) : std::nullopt);
}

void TModifierPage::AddModifierMenuClick(int Tag)
{
    TSceneObject* object = SelectedObject();
    // A null result from the registry leaves the stack as it was and reports no change.
    if (!object || Tag < 0)
        return;
    bool added = false;
    if (std::unique_ptr<TModifier> m = CreateModifierByIndex(Tag)) {
        object->AddModifier(std::move(m));
        added = true;
    }
    // Still refreshes when nothing was added.
    Edited(added);
}

void TModifierPage::DeleteModifierClick()
{
    TSceneObject* object = SelectedObject();
    const int row = SelectedRow();
    if (!object || row < 0 || row >= int(RowIds.size()))
        return;
    // The modifier is removed by id. Remove's result decides whether this counts as a project
    // change.
    Edited(object->GetModifiers().Remove(RowIds[size_t(row)]));
}

void TModifierPage::DuplicateModifierClick()
{
    TSceneObject* object = SelectedObject();
    const int row = SelectedRow();
    if (!object || row < 0 || row >= int(RowIds.size()))
        return;
    // A null duplicate counts as no change.
    Edited(object->DuplicateModifier(RowIds[size_t(row)]) != nullptr);
}

void TModifierPage::MoveModifierUpClick()
{
    TSceneObject* object = SelectedObject();
    const int row = SelectedRow();
    // Bounds are checked against the stack itself. Row 0 cannot move up, and with 3 modifiers, row
    // 2 moves to row 1.
    if (!object || row < 1 || row >= object->GetModifiers().Count())
        return;
    object->MoveModifier(row, row - 1);
    Edited(true);
    // Marks the moved modifier's new row as current after the refresh.
    List->setCurrentRow(row - 1);
}

void TModifierPage::MoveModifierDownClick()
{
    TSceneObject* object = SelectedObject();
    const int row = SelectedRow();
    // With 3 modifiers, only rows 0 and 1 can move down. With an empty stack, Count()-1 is -1, so
    // every row is refused.
    if (!object || row < 0 || row >= object->GetModifiers().Count() - 1)
        return;
    object->MoveModifier(row, row + 1);
    Edited(true);
    List->setCurrentRow(row + 1);
}

void TModifierPage::ClearStackClick()
{
    TSceneObject* object = SelectedObject();
    if (!object)
        return;
    // Counted before clearing, so clearing an already empty stack is no change.
    const bool any = object->GetModifiers().Count() > 0;
    object->ClearModifiers();
    Edited(any);
}

void TModifierPage::RefreshStackClick()
{
    if (TSceneObject* object = SelectedObject()) {
        // The mesh is marked dirty so that Evaluate rebuilds the result from the base mesh rather
        // than reusing it.
        object->MarkMeshDirty();
        object->Evaluate();
    }
    Edited(false);  // evaluates again; the stack and the mesh it starts from stay
}

void TModifierPage::ModifierListDblClick()
{
    TSceneObject* object = SelectedObject();
    const int row = SelectedRow();
    if (!object || row < 0 || row >= int(RowIds.size()))
        return;
    // The editor is opened on the object's id and the modifier's id, not on pointers.
    Windows->OpenEditor(&Context.Document().GetScene(),
                        MakeModifierRef(object->GetId(), RowIds[size_t(row)]));
}
