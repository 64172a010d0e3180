/*
 * Exposes the textures window's scroll box to accessibility as a list and each cell as a list
 * item, through a factory installed by NewTextureCellList. Both interfaces find the cells by
 * asking the box's content widget for its direct TTexCellPanel children, sorted by TextureIndex,
 * so child indexes follow texture order. Only boxes created by NewTextureCellList are recognised,
 * through the dynamic_cast to TTexCellList. AnnounceTextureCell posts the selection and focus
 * events that screen readers follow when the current cell changes.
 */
#include "editor/uTextureCellList.h"

#include "editor/uTexturesWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollArea>

#include <algorithm>
#include <vector>

namespace {

// The box of cells.
class TTexCellList : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Without a content widget the list has no children. Sorting makes index i the cell with the
    // i-th texture index, whatever order the children were created in.
    std::vector<TTexCellPanel*> Cells() const
    {
        if (!widget())
            return {};
        const QList<TTexCellPanel*> found =
            widget()->findChildren<TTexCellPanel*>(Qt::FindDirectChildrenOnly);
        std::vector<TTexCellPanel*> cells(found.begin(), found.end());
        std::sort(cells.begin(), cells.end(), [](const TTexCellPanel* a, const TTexCellPanel* b) {
            return a->TextureIndex < b->TextureIndex;
        });
        return cells;
    }
    // The first selected cell in texture order, or null.
    TTexCellPanel* Current() const
    {
        for (TTexCellPanel* c : Cells())
            if (c->IsSelected())
                return c;
        return nullptr;
    }
};

// Walks up the parents because a cell sits in the content widget, which QScrollArea places inside
// its viewport. The chain is cell, host, viewport, then scroll area.
TTexCellList* ListOf(const TTexCellPanel& Cell)
{
    for (QObject* o = Cell.parent(); o; o = o->parent())
        if (auto* list = dynamic_cast<TTexCellList*>(o))
            return list;
    return nullptr;
}

class TTexListAccessible : public QAccessibleWidget {
public:
    explicit TTexListAccessible(TTexCellList* List) : QAccessibleWidget(List, QAccessible::List) {}
    TTexCellList* List() const { return static_cast<TTexCellList*>(widget()); }
    int childCount() const override { return static_cast<int>(List()->Cells().size()); }
    QAccessibleInterface* child(int Index) const override
    {
        const std::vector<TTexCellPanel*> cells = List()->Cells();
        // Out-of-range indexes give null.
        return Index >= 0 && Index < static_cast<int>(cells.size())
                   ? QAccessible::queryAccessibleInterface(cells[static_cast<size_t>(Index)])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        const std::vector<TTexCellPanel*> cells = List()->Cells();
        // Anything that is not one of the cells gives -1.
        const auto it = std::find(cells.begin(), cells.end(), Child->object());
        return it == cells.end() ? -1 : static_cast<int>(it - cells.begin());
    }
    QAccessibleInterface* childAt(int X, int Y) const override
    {
        // X and Y are screen coordinates, mapped into each cell. Hidden cells are skipped.
        for (TTexCellPanel* c : List()->Cells())
            if (c->isVisible() && c->rect().contains(c->mapFromGlobal(QPoint(X, Y))))
                return QAccessible::queryAccessibleInterface(c);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        // A cell counts as focused only while the scroll box itself has the keyboard.
        TTexCellPanel* current = List()->hasFocus() ? List()->Current() : nullptr;
        return current ? QAccessible::queryAccessibleInterface(current) : nullptr;
    }
};

// A cell: an item of the list, selected when current, focused while the list also has the
// keyboard.
class TTexCellAccessible : public QAccessibleWidget {
public:
    explicit TTexCellAccessible(TTexCellPanel* Cell)
        : QAccessibleWidget(Cell, QAccessible::ListItem)
    {
    }
    const TTexCellPanel* Cell() const { return static_cast<const TTexCellPanel*>(widget()); }
    // Reports the list as the parent rather than the content widget, so cells appear directly
    // under the list.
    QAccessibleInterface* parent() const override
    {
        TTexCellList* list = ListOf(*Cell());
        return list ? QAccessible::queryAccessibleInterface(list) : QAccessibleWidget::parent();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.focusable = true;
        s.selected = Cell()->IsSelected();
        const TTexCellList* list = ListOf(*Cell());
        // Focused means selected while the list has focus, matching focusChild.
        s.focused = s.selected && list && list->hasFocus();
        return s;
    }
};

// The scroll box subclass declares no meta-object of its own, so it arrives as "QScrollArea". The
// dynamic_cast keeps other scroll areas on their default interfaces, because null lets Qt use
// them.
QAccessibleInterface* TextureListFactory(const QString& ClassName, QObject* Object)
{
    if (ClassName == QLatin1String("TTexCellPanel"))
        if (auto* cell = qobject_cast<TTexCellPanel*>(Object))
            return new TTexCellAccessible(cell);
    if (ClassName == QLatin1String("QScrollArea"))
        if (auto* list = dynamic_cast<TTexCellList*>(Object))
            return new TTexListAccessible(list);
    return nullptr;
}

}  // namespace

QScrollArea* NewTextureCellList(QWidget* Parent)
{
    // Installing twice keeps one.
    QAccessible::installFactory(TextureListFactory);
    return new TTexCellList(Parent);
}

void AnnounceTextureCell(QScrollArea& List, TTexCellPanel* Previous, TTexCellPanel* Current)
{
    // One state mask, with only "selected" set, serves both change events.
    QAccessible::State selected;
    selected.selected = true;
    // Re-announcing the same cell sends no selection events, only the focus event below.
    if (Previous && Previous != Current) {
        QAccessibleStateChangeEvent left(Previous, selected);
        QAccessible::updateAccessibility(&left);
    }
    if (!Current)
        return;
    if (Previous != Current) {
        QAccessibleStateChangeEvent chosen(Current, selected);
        QAccessible::updateAccessibility(&chosen);
    }
    // Focus is reported only while the box has the keyboard, so clicks in an unfocused window
    // change selection silently.
    if (List.hasFocus()) {
        QAccessibleEvent focus(Current, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}
