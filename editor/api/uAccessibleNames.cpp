#include "editor/api/uAccessibleNames.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

QString CaptionText(const QLabel& Label)
{
    QString text = Label.text();
    if (Label.textFormat() == Qt::RichText || Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    // "&&" shows one ampersand; a single one marks the mnemonic.
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

QLabel* LabelOf(QLayoutItem* Item)
{
    return Item ? qobject_cast<QLabel*>(Item->widget()) : nullptr;
}

// The layout below Root that holds Control itself, and Control's index in it.
QLayout* HoldingLayout(QLayout* Root, const QWidget& Control, int& Index)
{
    if (!Root)
        return nullptr;
    for (int i = 0; i < Root->count(); ++i) {
        QLayoutItem* item = Root->itemAt(i);
        if (item->widget() == &Control) {
            Index = i;
            return Root;
        }
        if (QLayout* inner = HoldingLayout(item->layout(), Control, Index))
            return inner;
    }
    return nullptr;
}

QLabel* LabelInLayout(const QWidget& Control)
{
    const QWidget* parent = Control.parentWidget();
    int index = -1;
    QLayout* layout = parent ? HoldingLayout(parent->layout(), Control, index) : nullptr;
    if (!layout)
        return nullptr;
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        int row = -1;
        QFormLayout::ItemRole role{};
        form->getItemPosition(index, &row, &role);
        if (role == QFormLayout::FieldRole)
            return LabelOf(form->itemAt(row, QFormLayout::LabelRole));
        return nullptr;
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        if (column > 0)
            if (QLabel* l = LabelOf(grid->itemAtPosition(row, column - 1)))
                return l;
        if (row > 0)
            return LabelOf(grid->itemAtPosition(row - 1, column));
        return nullptr;
    }
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        for (int i = index - 1; i >= 0; --i) {
            QLayoutItem* item = box->itemAt(i);
            if (item->spacerItem())
                continue;
            return LabelOf(item);
        }
    }
    return nullptr;
}

// Where a label's text stands: a label wider than its text keeps the text at the side its
// alignment says.
QRect TextArea(const QLabel& Label)
{
    const QRect g = Label.geometry();
    const int width = std::min(g.width(), Label.sizeHint().width());
    const Qt::Alignment a = QStyle::visualAlignment(Label.layoutDirection(), Label.alignment());
    if (a & Qt::AlignRight)
        return QRect(g.right() + 1 - width, g.top(), width, g.height());
    if (a & Qt::AlignHCenter)
        return QRect(g.left() + (g.width() - width) / 2, g.top(), width, g.height());
    return QRect(g.left(), g.top(), width, g.height());
}

// Among controls at fixed places: the label ending left of the control in its row, the
// nearest; else the label right above it.
QLabel* LabelBeside(const QWidget& Control)
{
    const QWidget* parent = Control.parentWidget();
    if (!parent)
        return nullptr;
    const QRect c = Control.geometry();
    QLabel* left = nullptr;
    QLabel* above = nullptr;
    int leftGap = INT_MAX, aboveGap = INT_MAX;
    for (QLabel* l : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (l->isWindow() || CaptionText(*l).isEmpty())
            continue;
        const QRect g = TextArea(*l);
        const int middle = g.center().y();
        if (middle >= c.top() && middle <= c.bottom() && g.right() <= c.left() + 4) {
            const int gap = c.left() - g.right();
            if (gap < leftGap) {
                leftGap = gap;
                left = l;
            }
        } else if (g.bottom() <= c.top() + 2 && c.top() - g.bottom() <= 24 &&
                   g.left() < c.right() && g.right() > c.left()) {
            const int gap = c.top() - g.bottom() + std::abs(g.left() - c.left());
            if (gap < aboveGap) {
                aboveGap = gap;
                above = l;
            }
        }
    }
    return left ? left : above;
}

}  // namespace

QString WordsOfName(const QString& CamelCase)
{
    QString words;
    for (qsizetype i = 0; i < CamelCase.size(); ++i) {
        const QChar c = CamelCase[i];
        const bool startsWord = c.isUpper() && i > 0 &&
                                (CamelCase[i - 1].isLower() ||
                                 (i + 1 < CamelCase.size() && CamelCase[i + 1].isLower()));
        if (startsWord) {
            words += QLatin1Char(' ');
            // A word in capitals keeps them ("AO").
            const bool acronym = i + 1 < CamelCase.size() && CamelCase[i + 1].isUpper();
            words += acronym ? c : c.toLower();
        } else {
            words += c;
        }
    }
    return words;
}

bool IsInputControl(const QWidget& Control)
{
    return qobject_cast<const QLineEdit*>(&Control) ||
           qobject_cast<const QAbstractSpinBox*>(&Control) ||
           qobject_cast<const QAbstractSlider*>(&Control) ||
           qobject_cast<const QComboBox*>(&Control) ||
           qobject_cast<const QAbstractItemView*>(&Control) ||
           qobject_cast<const QTextEdit*>(&Control) ||
           qobject_cast<const QPlainTextEdit*>(&Control);
}

static QLabel* CaptionLabel(const QWidget& Control)
{
    const QWidget* parent = Control.parentWidget();
    if (parent)
        for (QLabel* l : parent->window()->findChildren<QLabel*>())
            if (l->buddy() == &Control && !CaptionText(*l).isEmpty())
                return l;
    if (QLabel* l = LabelInLayout(Control))
        return l;
    // Controls a layout places have no fixed place to compare.
    int index = -1;
    if (parent && HoldingLayout(parent->layout(), Control, index))
        return nullptr;
    return LabelBeside(Control);
}

QString CaptionBeside(const QWidget& Control)
{
    const QLabel* l = CaptionLabel(Control);
    return l ? CaptionText(*l) : QString();
}

namespace {

// A drop-down list on the bus: named by its caption, whatever entry it shows (the
// toolkit's own interface names it by that entry on this desktop), its entry read as its
// value; the popup list (and the field of an editable one) are its parts.
class TCaptionedComboAccessible : public QAccessibleWidget {
public:
    explicit TCaptionedComboAccessible(QComboBox* Combo)
        : QAccessibleWidget(Combo, QAccessible::ComboBox)
    {
    }
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text T) const override
    {
        if (T == QAccessible::Name) {
            const QString name = Combo()->accessibleName();
            return name.isEmpty() ? CaptionBeside(*Combo()) : name;
        }
        if (T == QAccessible::Value)
            return Combo()->isEditable() ? Combo()->lineEdit()->text() : Combo()->currentText();
        return QAccessibleWidget::text(T);
    }
    int childCount() const override { return Combo()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int Index) const override
    {
        if (Index == 0)
            return QAccessible::queryAccessibleInterface(Combo()->view());
        if (Index == 1 && Combo()->isEditable())
            return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        if (Child->object() == Combo()->view())
            return 0;
        if (Combo()->isEditable() && Child->object() == Combo()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int X, int Y) const override
    {
        if (Combo()->isEditable() &&
            Combo()->lineEdit()->rect().contains(Combo()->lineEdit()->mapFromGlobal(QPoint(X, Y))))
            return child(1);
        return nullptr;
    }
    // An editable list's field never has the keyboard itself (the list is its proxy).
    QAccessibleInterface* focusChild() const override
    {
        return Combo()->isEditable() ? child(1) : nullptr;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& Action) override
    {
        if (Action != showMenuAction() && Action != pressAction())
            return;
        if (Combo()->view()->isVisible())
            Combo()->hidePopup();
        else
            Combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* CaptionedComboFactory(const QString& ClassName, QObject* Object)
{
    // Asked by the combo box's class, so that a subclass's own interface still comes first.
    if (ClassName == QLatin1String("QComboBox"))
        if (auto* combo = qobject_cast<QComboBox*>(Object))
            return new TCaptionedComboAccessible(combo);
    return nullptr;
}

}  // namespace

void NameInputControls(QWidget& Root)
{
    // Installing twice keeps one.
    QAccessible::installFactory(CaptionedComboFactory);
    // A list reports its entries while it is built, so the bus may have made its interface
    // before the factory came: that one gives way.
    for (QComboBox* c : Root.findChildren<QComboBox*>()) {
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(c);
        if (i && !dynamic_cast<TCaptionedComboAccessible*>(i)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(i));
            QAccessible::queryAccessibleInterface(c);
        }
    }
    for (QWidget* w : Root.findChildren<QWidget*>()) {
        if (!IsInputControl(*w))
            continue;
        // The parts of a compound control (a spin box's field, a list's scroll bars)
        // speak through it.
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            continue;
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        if (qobject_cast<QAbstractSlider*>(w) && w->parentWidget() &&
            w->parentWidget()->parentWidget() &&
            qobject_cast<QAbstractScrollArea*>(w->parentWidget()->parentWidget()))
            continue;
        QLabel* label = CaptionLabel(*w);
        if (!label)
            continue;
        // The label also labels the control on the bus.
        if (!label->buddy() && label->parentWidget() == w->parentWidget())
            label->setBuddy(w);
        if (w->accessibleName().isEmpty())
            w->setAccessibleName(CaptionText(*label));
    }
}
