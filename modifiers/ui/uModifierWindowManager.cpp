#include "modifiers/ui/uModifierWindowManager.h"

#include "document/uProjectDocument.h"
#include "editor/api/uBusyCursor.h"
#include "editor/api/uEditorContext.h"
#include "modifiers/uModifierStack.h"
#include "modifiers/uModifiers.h"
#include "modifiers/ui/uModifierEditorRegistry.h"
#include "modifiers/ui/uModifierSettingsBase.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <QTimer>
#include <QWidget>

TModifierWindowManager::TModifierWindowManager(TEditorContext& Context, QObject* Parent)
    : QObject(Parent), Context(Context)
{
    connect(&Context.Events(), &TEditorEvents::NodeRemoving, this,
            [this](uint32_t NodeId) { CloseEditorsForNode(NodeId); });
    // The host closes them too; a window must never edit the new document through ids
    // it kept from the old one.
    connect(&Context.Events(), &TEditorEvents::DocumentReplaced, this, [this] { CloseAll(); });
    // Adding, duplicating, moving or deleting a modifier changes where the others stand.
    const auto retitle = [this] { RefreshTitles(); };
    connect(&Context.Events(), &TEditorEvents::DocumentEdited, this, retitle);
    connect(&Context.Events(), &TEditorEvents::HistoryChanged, this, retitle);
    connect(&Context.Events(), &TEditorEvents::SceneChanged, this, retitle);
    // A texture delete renumbers the ids the modifiers hold: the open windows show them.
    connect(&Context.Events(), &TEditorEvents::TexturesChanged, this, [this] {
        for (const TEntry& e : Entries)
            if (e.Form)
                e.Form->ShowValuesInEffect();
    });
}

void TModifierWindowManager::RefreshTitles()
{
    for (const TEntry& e : Entries)
        if (e.Form)
            e.Form->RefreshTitle();
}

TModifierWindowManager::~TModifierWindowManager()
{
    // The context may be half gone by now: close through the windows alone.
    Closing = true;
    for (TEntry& e : Entries)
        delete e.Form.data();
    Entries.clear();
}

void TModifierWindowManager::PurgeClosed()
{
    std::erase_if(Entries, [](const TEntry& e) { return e.Form.isNull(); });
}

TModifierSettingsForm* TModifierWindowManager::FindEditor(const TModifierRef& Ref) const
{
    for (const TEntry& e : Entries)
        if (e.Form && e.NodeId == Ref.NodeId && e.ModifierId == Ref.ModifierId)
            return e.Form.data();
    return nullptr;
}

int32_t TModifierWindowManager::OpenCount() const
{
    int32_t n = 0;
    for (const TEntry& e : Entries)
        n += e.Form ? 1 : 0;
    return n;
}

TModifierSettingsForm* TModifierWindowManager::OpenEditor(TScene* Scene, const TModifierRef& Ref)
{
    PurgeClosed();
    if (TModifierSettingsForm* open = FindEditor(Ref)) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return open;
    }
    if (!Scene)
        return nullptr;
    auto* object = dynamic_cast<TSceneObject*>(Scene->FindNodeById(Ref.NodeId));
    TModifier* modifier = object ? object->GetModifiers().FindById(Ref.ModifierId) : nullptr;
    if (!modifier)
        return nullptr;
    TModifierSettingsForm* form =
        ModifierEditorRegistry().CreateEditor(modifier->GetTypeId(), Scene, Ref);
    if (!form)
        return nullptr;
    // An edit redraws the views and refreshes the pages once the keys waiting are in; it is
    // not a command. One that changed the modifier (its own revision moved: a value typed
    // again moves nothing) is a change of the project at once.
    form->OnEdited = [this, Ref, seen = modifier->GetRevision()]() mutable {
        const auto* o = dynamic_cast<const TSceneObject*>(
            Context.Document().GetScene().FindNodeById(Ref.NodeId));
        const TModifier* m = o ? o->GetModifiers().FindById(Ref.ModifierId) : nullptr;
        if (m && m->GetRevision() != seen) {
            seen = m->GetRevision();
            Context.Document().MarkChanged();
        }
        EditMade();
    };
    Entries.push_back({form, Ref.NodeId, Ref.ModifierId});
    // While the window is open its object keeps what the steps before the modifier built.
    object->SettingsWindowChanged(Ref.ModifierId, true);
    object->PrepareKeptInput(Ref.ModifierId);
    // The scene of the project as it is when the window goes (a file opened since
    // replaced the one it was opened on).
    connect(form, &QObject::destroyed, this, [this, Ref] {
        if (Closing)
            return;
        TScene& scene = Context.Document().GetScene();
        if (auto* o = dynamic_cast<TSceneObject*>(scene.FindNodeById(Ref.NodeId)))
            o->SettingsWindowChanged(Ref.ModifierId, false);
    });
    Context.ToolWindows().Track(form);
    if (QWidget* parent = Context.ParentWindow()) {
        // A window of the main window: closing the main window ends the program even
        // while settings windows are open.
        form->setParent(parent, Qt::Window);
        form->move(parent->frameGeometry().center() - form->rect().center());
    }
    // The controls stand at fixed places for the window's first size.
    form->setMinimumSize(form->size());
    Context.ToolWindows().PlaceClearOfOthers(*form);
    TToolWindowHost::Present(*form);
    RefreshTitles();
    return form;
}

void TModifierWindowManager::CloseWhere(const std::function<bool(const TEntry&)>& Match)
{
    // Collected first: closing a window drops it from the list while this walks.
    std::vector<QPointer<TModifierSettingsForm>> closing;
    for (const TEntry& e : Entries)
        if (e.Form && Match(e))
            closing.push_back(e.Form);
    for (QPointer<TModifierSettingsForm>& form : closing)
        if (form) {
            form->close();
            delete form.data();
        }
    PurgeClosed();
}

void TModifierWindowManager::EditMade()
{
    if (EditPending)
        return;
    EditPending = true;
    QTimer::singleShot(0, this, [this] { TellEdited(); });
}

void TModifierWindowManager::TellEdited()
{
    EditPending = false;
    TEditWait::Instance().Begin();
    emit Context.Events().DocumentEdited();
}

void TModifierWindowManager::CloseEditorsForNode(uint32_t NodeId)
{
    CloseWhere([NodeId](const TEntry& e) { return e.NodeId == NodeId; });
}

void TModifierWindowManager::CloseAll()
{
    CloseWhere([](const TEntry&) { return true; });
}
