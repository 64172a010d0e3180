#pragma once
// The timeline panel below the views: the project time (range, frame rate, loop, current
// frame), the selected object's clip (start, length, loop), stepping between its keys,
// playback, and keying the properties touched since the last key. Edits of the animation
// are commands; the project time is changed directly.
#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class TEditorContext;

class TTimelinePanel : public QWidget {
    Q_OBJECT
public:
    // The buttons, by Tag.
    enum TButtonTag : int {
        tbFirst = 1,
        tbPrevious = 2,
        tbPlay = 3,
        tbNext = 4,
        tbLast = 5,
        tbKey = 6,
    };

    TTimelinePanel(TEditorContext& Context, QWidget* Parent);

    // The narrowest the panel goes: the frame slider at its shortest.
    static int LeastWidth();

    // Shows the project time, the selected object's clip and the touched count.
    void UpdateTimelineUI();
    void TimelineButtonClick(int Tag);
    void GoToFrame(int32_t Frame);
    void TogglePlayback();
    void KeyTouchedProperties();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void BuildTimelinePanel();
    // The frame slider takes the width the panel has beyond its other controls; the range
    // edits and the loop box keep to the right end of the first row.
    void PlaceFirstRow();
    QPushButton* CreateTimelineButton(const char* Caption, int Left, int Tag, int Width);
    QLineEdit* CreateEdit(const char* Name, int Left, int Top, int Width);
    QLabel* CreateLabel(const char* Caption, int Left, int Top, int Width, int Height);
    void FrameControlChange(bool FromSlider);
    void ProjectRangeChange();
    void LoopProjectClick();
    void ClipRangeChange();
    void ClipLoopClick();
    void FrameChanged();
    // Runs a handler of a control: errors go to the error box and the panel shows the
    // stored values again.
    template <class F>
    void Handle(F&& Body);

    TEditorContext& Context;
    // Set while the panel writes into its own controls; the handlers then do nothing.
    bool Updating = false;
    int32_t PlayedFrom = 0;  // the frame playback started at
    // Set while a handler runs, its error box included; other handlers then do nothing.
    bool Handling = false;
    QPushButton* PlayButton = nullptr;
    QLineEdit* FrameEdit = nullptr;
    QSlider* FrameSlider = nullptr;
    QLineEdit* StartEdit = nullptr;
    QLineEdit* EndEdit = nullptr;
    QLineEdit* FpsEdit = nullptr;
    QCheckBox* LoopProjectCheck = nullptr;
    QLineEdit* ClipStartEdit = nullptr;
    QLineEdit* ClipLengthEdit = nullptr;
    QCheckBox* ClipLoopCheck = nullptr;
    QLabel* TouchedLabel = nullptr;
    // The controls right of the slider, with their left edges at the narrowest row.
    std::vector<std::pair<QWidget*, int>> RightOfSlider;
};
