#pragma once
// The main window's status bar: four panels (mode, object count, selection, frame rate)
// and the texts the frame loop refreshes them with.
#include "render/uGizmoMode.h"

#include <QStatusBar>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class QLabel;

// What panel texts are made of.
struct TStatusInputs {
    TGizmoMode Tool = gmMove;
    bool TransformActive = false;  // a keyboard or mouse transform is running
    int AxisCode = -1;             // -1 all, -2 XZ, -3 XY, -4 YZ, 0..2 X, Y, Z
    std::string TypedText;         // the typed value; "mouse" while empty
    bool ModelingOn = false;
    int SubMode = 0;    // 0 vertices, 1 edges, 2 faces
    int NodeCount = 0;  // without the root
    bool HasSelectedObject = false;
    std::string SelectedName;
    float FramesPerSecond = 0.0f;
};

std::string StatusModeText(const TStatusInputs& In);
std::string StatusObjectsText(int NodeCount);
std::string StatusSelectedText(bool HasSelectedObject, const std::string& Name);
// "FPS: " and the rate rounded to the nearest integer, halves to even.
std::string StatusFpsText(float FramesPerSecond);
std::array<std::string, 4> ComposeStatusTexts(const TStatusInputs& In);

// How long a text that answers an action stays before a refresh may put the panel's
// own text back.
inline constexpr uint64_t StatusMessageHoldMs = 3000;

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    enum { spMode = 0, spObjects = 1, spSelection = 2, spFrameRate = 3 };
    explicit TStatusBar(QWidget* Parent = nullptr);
    // A panel's text, until the next refresh.
    void SetPanelText(int Panel, const std::string& Text);
    QString PanelText(int Panel) const;
    // A text that answers an action ("Saved: ..."), shown at Now (milliseconds): it stays
    // through refreshes for StatusMessageHoldMs unless what the panel shows changes.
    void ShowMessage(int Panel, const std::string& Text, uint64_t Now);
    // Rewrites the four panels at Now, but for a message still held.
    void UpdateStatusBar(const TStatusInputs& In, uint64_t Now);

private:
    struct TMessage {
        uint64_t ShownAt = 0;
        std::string Covered;  // the panel's own text when the message came
    };
    std::array<QLabel*, 4> Panels{};
    std::array<std::string, 4> OwnTexts;  // as the last refresh composed them
    std::array<std::optional<TMessage>, 4> Messages;
};
