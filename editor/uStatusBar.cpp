/*
 * Turns a TStatusInputs snapshot into the four panel texts with free functions, and TStatusBar
 * shows them in four labels. UpdateStatusBar composes all four texts, remembers them in OwnTexts,
 * and writes each panel unless that panel holds a message. ShowMessage writes a panel at once and
 * records the text the last refresh composed for it. A later refresh keeps the message only while
 * it is younger than StatusMessageHoldMs and the freshly composed text still equals that recorded
 * one.
 */
#include "editor/uStatusBar.h"

#include <QLabel>

#include <cmath>

std::string StatusModeText(const TStatusInputs& In)
{
    // With Tool Move, AxisCode -2 and TypedText "1.5", this gives the mode name, " XZ: 1.5", then
    // the key hint. An AxisCode outside the listed codes adds no axis text.
    if (In.TransformActive) {
        std::string constraint;
        switch (In.AxisCode) {
        case -1:
            constraint = " All: ";
            break;
        case -2:
            constraint = " XZ: ";
            break;
        case -3:
            constraint = " XY: ";
            break;
        case -4:
            constraint = " YZ: ";
            break;
        case 0:
            constraint = " X: ";
            break;
        case 1:
            constraint = " Y: ";
            break;
        case 2:
            constraint = " Z: ";
            break;
        default:
            break;
        }
        return std::string(GizmoModeName(In.Tool)) + constraint +
               (In.TypedText.empty() ? std::string("mouse") : In.TypedText) +
               "   [Left/Enter = apply   Right/Esc = cancel]";
    }
    if (In.ModelingOn) {
        // Any SubMode other than 1 or 2 shows "Verts".
        const char* sub = In.SubMode == 1 ? "Edges" : In.SubMode == 2 ? "Faces" : "Verts";
        return std::string("MODELING [") + sub + "]  F5=back  Vert/Edge/Face=sub-mode";
    }
    return std::string("Mode: ") + GizmoModeName(In.Tool);
}

std::string StatusObjectsText(int NodeCount)
{
    return "Objects: " + std::to_string(NodeCount);
}

std::string StatusSelectedText(bool HasSelectedObject, const std::string& Name)
{
    return HasSelectedObject ? "Selected: " + Name : std::string("Selected: -");
}

std::string StatusFpsText(float FramesPerSecond)
{
    // With the default rounding mode, 59.5 gives 60 and 60.5 also gives 60.
    const double r = std::nearbyint(double(FramesPerSecond));  // default rounding: halves to even
    // NaN, infinities and magnitudes above 1e15 show "-", which keeps the int64_t conversion in
    // range.
    if (!std::isfinite(r) || std::fabs(r) > 1e15)
        return "FPS: -";
    return "FPS: " + std::to_string(int64_t(r));
}

std::array<std::string, 4> ComposeStatusTexts(const TStatusInputs& In)
{
    return {StatusModeText(In), StatusObjectsText(In.NodeCount),
            StatusSelectedText(In.HasSelectedObject, In.SelectedName),
            StatusFpsText(In.FramesPerSecond)};
}

TStatusBar::TStatusBar(QWidget* Parent) : QStatusBar(Parent)
{
    // These texts stand until the first UpdateStatusBar. The stretch factors split spare width
    // 3:1:2:1.
    const char* initial[4] = {"Mode: Move (W)", "Objects: 1", "Selected: -", "FPS: -"};
    const int stretch[4] = {3, 1, 2, 1};
    for (int i = 0; i < 4; ++i) {
        Panels[i] = new QLabel(QString::fromLatin1(initial[i]), this);
        Panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        addWidget(Panels[i], stretch[i]);
    }
}

void TStatusBar::SetPanelText(int Panel, const std::string& Text)
{
    // An out-of-range panel is ignored.
    if (Panel >= 0 && Panel < 4)
        Panels[Panel]->setText(QString::fromStdString(Text));
}

QString TStatusBar::PanelText(int Panel) const
{
    return Panel >= 0 && Panel < 4 ? Panels[Panel]->text() : QString();
}

void TStatusBar::ShowMessage(int Panel, const std::string& Text, uint64_t Now)
{
    if (Panel < 0 || Panel >= 4)
        return;
    SetPanelText(Panel, Text);
    // OwnTexts holds what the last refresh composed, not what the label showed.
    Messages[Panel] = TMessage{Now, OwnTexts[Panel]};
}

void TStatusBar::UpdateStatusBar(const TStatusInputs& In, uint64_t Now)
{
    const auto texts = ComposeStatusTexts(In);
    for (int i = 0; i < 4; ++i) {
        OwnTexts[i] = texts[i];
        if (const auto& m = Messages[i]) {
            // Refreshes come every second and after most edits: a message gives way to
            // news of its panel (another tool, another selection), not to its old text.
            const bool held = Now >= m->ShownAt && Now - m->ShownAt < StatusMessageHoldMs;
            if (held && texts[i] == m->Covered)
                continue;
            // Once dropped, the panel shows its composed text on this refresh.
            Messages[i].reset();
        }
        SetPanelText(i, texts[i]);
    }
}
