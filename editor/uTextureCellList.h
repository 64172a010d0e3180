#pragma once
// The thumbnails of the textures window as a screen reader meets them: the box of cells is
// a list, each cell an item named by its texture, the current cell selected, and focused
// while the box has the keyboard.

class QScrollArea;
class QWidget;
class TTexCellPanel;

// The scroll box that holds the cells; the bus shows it as that list.
QScrollArea* NewTextureCellList(QWidget* Parent);
// Tells the bus that the current cell moved from Previous to Current (either may be null),
// and that Current has the keyboard when List has it.
void AnnounceTextureCell(QScrollArea& List, TTexCellPanel* Previous, TTexCellPanel* Current);
