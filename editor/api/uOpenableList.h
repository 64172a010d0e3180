#pragma once
// A list whose rows open something, by keys as by the mouse: the arrow keys, Home and End
// select a row (also in a list of one row, where the focus alone marks it without
// selecting it), Enter or a double-click opens the selected row, and an assistive tool
// finds the same as the rows' default action ("Press"; "Toggle" selects).
#include <QListWidget>

class TOpenableList : public QListWidget {
    Q_OBJECT
public:
    explicit TOpenableList(QWidget* Parent = nullptr);

    // The selected row, -1 for none: the row that has the focus mark but is not selected
    // is not one.
    int SelectedRow() const;
    // Selects Row and opens it, as a double-click on it does.
    void OpenRow(int Row);

signals:
    void RowOpened(int Row);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};
