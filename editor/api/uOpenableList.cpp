/*
 * Makes the editor's openable list usable by keys and assistive tools alike. TOpenableList emits
 * RowOpened for Enter, a double-click or OpenRow, and it selects the row a move key lands on. A
 * factory installed by the first list gives each list a TOpenableListAccessible. That interface
 * creates one TOpenableRowAccessible per row on demand, registers it, reuses it while the row
 * lasts and deletes it once the row is gone. Each row offers a "Press" action, bound to OpenRow,
 * and a "Toggle" action, bound to the selection model.
 */
#include "editor/api/uOpenableList.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QPointer>

#include <vector>

namespace {

// One row on the accessibility bus. Qt's own rows offer only "Toggle".
class TOpenableRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // List is a QPointer and Index is persistent, so a deleted list or a removed row turns the
    // interface invalid rather than dangling.
    TOpenableRowAccessible(TOpenableList* List, const QModelIndex& Index) : List(List), Index(Index)
    {
    }

    // -1 once invalid. The row number follows the row when rows above it are inserted or removed.
    int Row() const { return isValid() ? Index.row() : -1; }
    bool Shows(const QModelIndex& I) const { return isValid() && QModelIndex(Index) == I; }

    bool isValid() const override { return List && Index.isValid(); }
    // A row has no QObject of its own; it is known only through its list.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return List ? List->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return List ? QAccessible::queryAccessibleInterface(List.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text T) const override
    {
        if (!isValid() || (T != QAccessible::Name && T != QAccessible::Description))
            return {};
        // Only the name has text, the row's display text; the description stays empty.
        return T == QAccessible::Name ? Index.data(Qt::DisplayRole).toString() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect is in viewport coordinates, so it is mapped through the viewport to global
        // screen coordinates.
        const QRect r = List->visualRect(Index);
        return QRect(List->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = List->selectionModel()->isSelected(Index);
        s.focused = List->hasFocus() && Index == List->currentIndex();
        s.active = s.focused;
        // A row scrolled out of the viewport counts as invisible even while the list shows.
        s.invisible =
            !List->isVisible() || !List->viewport()->rect().intersects(List->visualRect(Index));
        s.disabled = !List->isEnabled();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType T) override
    {
        // Only the action interface is offered; every other kind answers null.
        return T == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                 : nullptr;
    }

    // The first action is the default one: what a double-click does.
    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    QStringList keyBindingsForAction(const QString& Action) const override
    {
        return Action == pressAction() ? QStringList{QStringLiteral("Return")} : QStringList{};
    }
    void doAction(const QString& Action) override
    {
        // A disabled list ignores both actions.
        if (!isValid() || !List->isEnabled())
            return;
        if (Action == pressAction()) {
            List->OpenRow(Index.row());
        } else if (Action == toggleAction()) {
            // Toggle deselects a selected row and otherwise makes it the only selection; either
            // way it becomes the current row.
            const bool selected = List->selectionModel()->isSelected(Index);
            List->selectionModel()->setCurrentIndex(Index,
                                                    selected ? QItemSelectionModel::Deselect
                                                             : QItemSelectionModel::ClearAndSelect);
        }
    }

private:
    QPointer<TOpenableList> List;
    QPersistentModelIndex Index;
};

class TOpenableListAccessible : public QAccessibleWidget {
public:
    explicit TOpenableListAccessible(TOpenableList* List)
        : QAccessibleWidget(List, QAccessible::List)
    {
    }
    // The row interfaces are owned by Qt's registry by id, so they are deleted from it here, with
    // the list's interface.
    ~TOpenableListAccessible() override
    {
        for (QAccessible::Id id : Rows)
            QAccessible::deleteAccessibleInterface(id);
    }

    TOpenableList* List() const { return static_cast<TOpenableList*>(widget()); }

    // One child per list row; rows have no children of their own.
    int childCount() const override { return List()->count(); }
    QAccessibleInterface* child(int Index) const override
    {
        // An out-of-range Index gives an invalid model index and no child.
        const QModelIndex index = List()->model()->index(Index, 0);
        if (!index.isValid())
            return nullptr;
        // A row keeps its interface while it is listed; rows gone are dropped.
        std::erase_if(Rows, [](QAccessible::Id id) {
            auto* row = static_cast<TOpenableRowAccessible*>(QAccessible::accessibleInterface(id));
            if (row && row->isValid())
                return false;
            // A row whose list or model row is gone is deleted from the registry before its id is
            // dropped.
            QAccessible::deleteAccessibleInterface(id);
            return true;
        });
        // After pruning, every kept id resolves to a valid row, so row is not null here.
        for (QAccessible::Id id : Rows) {
            auto* row = static_cast<TOpenableRowAccessible*>(QAccessible::accessibleInterface(id));
            if (row->Shows(index))
                return row;
        }
        // Repeated calls for one row return this same object; the registry owns it until it is
        // pruned or the list's interface goes.
        auto* row = new TOpenableRowAccessible(List(), index);
        Rows.push_back(QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        // Only a list row whose parent lookup yields this interface passes, so a row of another
        // list answers -1.
        if (!Child || Child->role() != QAccessible::ListItem || Child->parent() != this)
            return -1;
        return static_cast<const TOpenableRowAccessible*>(Child)->Row();
    }
    QAccessibleInterface* childAt(int X, int Y) const override
    {
        // X and Y are global screen coordinates; indexAt needs viewport ones.
        const QPoint at = List()->viewport()->mapFromGlobal(QPoint(X, Y));
        const QModelIndex index = List()->indexAt(at);
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const int row = List()->currentRow();
        // No focused child when the list lacks focus or has no current row.
        return List()->hasFocus() && row >= 0 ? child(row) : nullptr;
    }

private:
    // Mutable because the const child() adds and prunes the cached ids.
    mutable std::vector<QAccessible::Id> Rows;
};

QAccessibleInterface* OpenableListFactory(const QString& ClassName, QObject* Object)
{
    // The class name is checked first, and the cast then confirms the object.
    if (ClassName == QLatin1String(TOpenableList::staticMetaObject.className()))
        if (auto* list = qobject_cast<TOpenableList*>(Object))
            return new TOpenableListAccessible(list);
    return nullptr;
}

}  // namespace

TOpenableList::TOpenableList(QWidget* Parent) : QListWidget(Parent)
{
    // The static initialiser installs the factory once per process, when the first list is made.
    static const bool installed = [] {
        QAccessible::installFactory(OpenableListFactory);
        return true;
    }();
    (void)installed;
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The item's row is taken at the moment of the double-click.
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* Item) { emit RowOpened(row(Item)); });
}

int TOpenableList::SelectedRow() const
{
    const QListWidgetItem* item = currentItem();
    // A current item that is not selected, the focus mark alone, gives -1.
    return item && item->isSelected() ? currentRow() : -1;
}

void TOpenableList::OpenRow(int Row)
{
    // Rows out of range, -1 included, do nothing and emit nothing.
    if (Row < 0 || Row >= count())
        return;
    // The row is selected before the signal, so a handler that reads SelectedRow sees it.
    setCurrentRow(Row, QItemSelectionModel::ClearAndSelect);
    emit RowOpened(Row);
}

void TOpenableList::keyPressEvent(QKeyEvent* Event)
{
    const int key = Event->key();
    // The keypad flag is ignored, so the keypad's Enter counts as plain.
    const bool plain = (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (SelectedRow() >= 0)
            emit RowOpened(SelectedRow());
        // Enter is accepted even with no row selected, so it does not reach the parent window.
        Event->accept();
        return;
    }
    QListWidget::keyPressEvent(Event);
    // Example: in a one-row list, Down leaves row 0 current but unselected; the step below selects
    // it.
    const bool moves = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home ||
                       key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    // A move that lands on the row that already had the focus mark selects it too.
    if (plain && moves && currentRow() >= 0 && SelectedRow() < 0)
        setCurrentRow(currentRow(), QItemSelectionModel::ClearAndSelect);
}
