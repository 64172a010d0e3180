/*
 * Holds the arithmetic of a modal move, scale or rotation, and the helpers it uses for grid
 * snapping, typed numbers and the on-screen direction of an axis. ComputeModalTransform turns the
 * typed number or the mouse delta into one value, then writes only the components that the axis or
 * plane changes into a TTransformOutput and leaves the rest empty. None of it touches a node; the
 * caller applies the output.
 */
#include "editor/uTransformTool.h"

#include <algorithm>
#include <charconv>
#include <cmath>

float SnapValueToGrid(float Value, float Grid)
{
    // The negated test also sends a NaN grid here, unsnapped.
    if (!(Grid > 0.001f))
        return Value;
    // nearbyint rounds halves to even in the default rounding mode.
    return float(std::nearbyint(double(Value) / Grid) * Grid);
}

bool AppendTypedCharacter(std::string& Text, char Character)
{
    if (Character >= '0' && Character <= '9') {
        Text += Character;
        return true;
    }
    if (Character == '-') {
        // A minus is taken only into empty text, so "-1" can be typed but "1-" cannot.
        if (!Text.empty())
            return false;
        Text += Character;
        return true;
    }
    if (Character == '.') {
        if (Text.find('.') != std::string::npos)
            return false;
        Text += Character;
        return true;
    }
    return false;
}

float TypedTransformValue(const std::string& Text)
{
    float v = 0;
    const char* first = Text.data();
    const char* last = first + Text.size();
    // from_chars ignores the locale, so "." is the decimal point everywhere. Text with trailing
    // characters, out of range or non-finite gives 0, as does a lone "-" or ".".
    const auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v))
        return 0.0f;
    return v;
}

void ScreenAxisFrom(float x0, float y0, float x1, float y1, TVec3& Direction, float& Length)
{
    const float dx = x1 - x0, dy = y1 - y0;
    Length = std::sqrt(dx * dx + dy * dy);
    // An axis under 0.001 pixels long on screen (seen end-on) falls back to the screen's x
    // direction, so the direction stays a unit vector.
    if (Length > 0.001f)
        Direction = Vec3(dx / Length, dy / Length, 0);
    else
        Direction = Vec3(1, 0, 0);
    // A NaN length already took the fallback direction above; here a non-finite length becomes 0,
    // and the divisors below clamp it to 0.001.
    if (!std::isfinite(Length))
        Length = 0;
}

TTransformOutput ComputeModalTransform(const TTransformInput& In)
{
    TTransformOutput out;
    const TTransformStart& S = In.Start;
    const bool typed = !In.Text.empty();
    const float dx = float(In.MouseX - S.MouseX), dy = float(In.MouseY - S.MouseY);
    // The mouse delta projected onto the axis's screen direction, in pixels.
    const float along = S.ScreenAxis.X * dx + S.ScreenAxis.Y * dy;
    const float width = float(std::max(In.ViewWidth, 1));
    float v = 0;
    if (typed)
        v = TypedTransformValue(In.Text);
    else if (In.Tool == gmMove)
        v = along / std::max(S.ScreenAxisLength, 0.001f);
    else if (In.Tool == gmScale)
        v = along / std::max(2.0f * S.ScreenAxisLength, 0.001f);
    else if (In.Tool == gmRotate && In.GizmoDrag)
        v = (dx + dy) * 0.6f;
    else if (In.Tool == gmRotate)
        v = (S.PressView == 1 || S.PressView == 2) ? -0.5f * dx : 0.5f * dx;

    // Gizmo drags are never snapped; every other value goes to the grid.
    const auto snap = [&](float x) { return In.GizmoDrag ? x : SnapValueToGrid(x, In.Grid); };
    const TVec3 P = S.Position;
    switch (In.Tool) {
    case gmMove: {
        // The plane moves use 20 / width units per pixel: in an 800-pixel view, 40 pixels move 1
        // unit. Y takes -dy because screen y grows downward.
        const float s = 20.0f / width;
        switch (In.Axis) {
        case -2:
            out.WorldPosition = Vec3(snap(P.X + s * dx), P.Y, snap(P.Z + s * dy));
            break;
        case -3:
            out.WorldPosition = Vec3(snap(P.X + s * dx), snap(P.Y - s * dy), P.Z);
            break;
        case -4:
        // On all axes (-1), a move works as the YZ plane does.
        case -1:
            out.WorldPosition = Vec3(P.X, snap(P.Y - s * dy), snap(P.Z + s * dx));
            break;
        case 0:
            out.WorldPosition = Vec3(snap(P.X + v), P.Y, P.Z);
            break;
        case 1:
            out.WorldPosition = Vec3(P.X, snap(P.Y + v), P.Z);
            break;
        // Axis 2 and any other value move along Z.
        default:
            out.WorldPosition = Vec3(P.X, P.Y, snap(P.Z + v));
            break;
        }
        break;
    }
    case gmRotate: {
        // Any axis but 0 and 1 turns about Z, planes and -1 included.
        const int a = In.Axis == 0 ? 0 : In.Axis == 1 ? 1 : 2;
        const float start[3] = {S.Rotation.X, S.Rotation.Y, S.Rotation.Z};
        out.Rotation[size_t(a)] = start[a] + v;
        break;
    }
    case gmScale: {
        const float start[3] = {S.Scale.X, S.Scale.Y, S.Scale.Z};
        const auto set = [&](int a, float f) {
            // The factor is held to at least 0.05, so a scale never reaches zero or changes sign:
            // a factor of -0.5 leaves 0.05 times the start.
            out.Scale[size_t(a)] = start[a] * std::max(f, 0.05f);
        };
        if (typed || In.Axis >= 0) {
            // A typed number is the factor itself ("2" doubles); a drag adds v to 1.
            const float f = typed ? v : 1.0f + v;
            // A typed factor on a plane (-2 to -4) reaches the single-axis branch and scales only
            // Z.
            if (In.Axis == -1) {
                for (int a = 0; a < 3; ++a)
                    set(a, f);
            } else {
                set(In.Axis == 0 ? 0 : In.Axis == 1 ? 1 : 2, f);
            }
        } else if (In.Axis == -1) {
            // A uniform drag uses the horizontal motion alone: in a 600-pixel view, 100 pixels to
            // the right give 1 + 0.5 = 1.5.
            const float f = 1.0f + 3.0f * dx / width;
            for (int a = 0; a < 3; ++a)
                set(a, f);
        } else {
            // On a plane, the horizontal motion scales one axis and the vertical motion the other,
            // growing as the mouse goes up.
            const float s = 3.0f / width;
            switch (In.Axis) {
            case -2:
                set(0, 1.0f + s * dx);
                set(2, 1.0f - s * dy);
                break;
            case -3:
                set(0, 1.0f + s * dx);
                set(1, 1.0f - s * dy);
                break;
            default:
                set(2, 1.0f + s * dx);
                set(1, 1.0f - s * dy);
                break;
            }
        }
        break;
    }
    default:
        break;
    }
    return out;
}
