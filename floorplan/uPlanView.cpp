/*
 * Converts between plan coordinates and canvas pixels for one centre and zoom, snaps plan values
 * to the grid, picks the drawn point under the cursor, places grid lines, and turns numbers into
 * edit text and back. The view's fields are its only state: Zoom and Pan change them, and every
 * other method reads them. Each plan-to-pixel result passes through ClampedPixel, so NaN and huge
 * values still give bounded ints. ScreenToPlan inverts the same formula without rounding, and
 * SnappedPlanPoint chains it with SnapToGrid. The number helpers refuse or replace non-finite
 * values, so text never carries NaN or infinity into a plan.
 */
#include "floorplan/uPlanView.h"

#include "base/uNumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// NaN is the only value unequal to itself and is sent to pixel 0. Infinities are clamped to
// +-kPixelLimit (1e7), so the rounded value always fits an int.
int ClampedPixel(double v)
{
    if (!(v == v))  // NaN
        return 0;
    v = std::clamp(v, -TPlanView::kPixelLimit, TPlanView::kPixelLimit);
    return static_cast<int>(std::nearbyint(v));
}

std::string Fixed(double v, int Digits)
{
    // The 2 digits Caption asks for fit easily: the largest double has 309 integer digits, and
    // with its sign, point and decimals that stays under 400. A failed conversion shows "0".
    char buffer[400];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, Digits);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("0");
}

}  // namespace

// The arithmetic is in double, so a large single times the zoom does not overflow before clamping.
// Example: centre (0, 0), 35 px per unit, canvas 800 x 600; plan (1, 2) gives (35 + 400, 70 + 300)
// = (435, 370).
TPlanPixel TPlanView::PlanToScreen(float X, float Z) const
{
    const double ppu = PixelsPerUnit;
    return {ClampedPixel((double(X) - CenterX) * ppu + Width / 2.0),
            ClampedPixel((double(Z) - CenterZ) * ppu + Height / 2.0)};
}

// Same example reversed: pixel (435, 370) gives ((435 - 400) / 35 + 0, (370 - 300) / 35 + 0) = (1,
// 2). A far pixel can round to an infinite single; SnappedPlanPoint catches that.
TFloorPlanPoint TPlanView::ScreenToPlan(double x, double y) const
{
    const double ppu = PixelsPerUnit;
    return MakeFloorPlanPoint(static_cast<float>((x - Width / 2.0) / ppu + CenterX),
                              static_cast<float>((y - Height / 2.0) / ppu + CenterZ));
}

float TPlanView::SnapToGrid(float v) const
{
    // The negated test also sends a NaN step back unchanged. Example: v = 0.37, step 0.25 gives
    // 1.48, rounded to 1, so 0.25.
    if (!(GridStep > 1e-4f))
        return v;
    return static_cast<float>(std::nearbyint(double(v) / GridStep) * GridStep);
}

bool TPlanView::SnappedPlanPoint(double x, double y, TFloorPlanPoint& Point) const
{
    const TFloorPlanPoint p = ScreenToPlan(x, y);
    Point = MakeFloorPlanPoint(SnapToGrid(p.X), SnapToGrid(p.Z));
    return std::isfinite(Point.X) && std::isfinite(Point.Z);
}

// Distances are measured from the rounded, clamped pixels. The strict "<" refuses a point exactly
// kPickRadius away and lets an equally near later point lose to an earlier one.
int TPlanView::PickPoint(const TFloorPlan& Plan, double x, double y) const
{
    int best = -1;
    double bestDistance = kPickRadius;
    const int n = Plan.PointCount();
    for (int i = 0; i < n; ++i) {
        const TPlanPixel p = PlanToScreen(Plan.GetPoint(i));
        const double d = std::hypot(p.X - x, p.Y - y);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

int TPlanView::GridSpacing() const
{
    // Example: 35 px per unit times step 0.25 is 8.75, rounded to 9. A NaN fails "s < 4", so it
    // needs its own test to fall back to 4.
    const double s = std::nearbyint(double(PixelsPerUnit) * GridStep);
    return s < 4 || !(s == s) ? 4 : static_cast<int>(std::min(s, kPixelLimit));
}

void TPlanView::GridLines(std::vector<int>& Xs, std::vector<int>& Ys) const
{
    Xs.clear();
    Ys.clear();
    const int64_t s = GridSpacing();
    const auto rounded = [](double v) {
        // Clamping to +-1e15 keeps the conversion to int64 defined for any zoom and centre.
        return static_cast<int64_t>(std::nearbyint(std::clamp(v, -1e15, 1e15)));
    };
    const int64_t cx = rounded(double(PixelsPerUnit) * CenterX);
    const int64_t cz = rounded(double(PixelsPerUnit) * CenterZ);
    // First line at or right of 0, then every s pixels across the canvas.
    const auto lines = [s](int64_t Origin, int Extent, std::vector<int>& Out) {
        // C++ "%" truncates toward zero, so a negative origin gives a negative remainder, which
        // adding s moves into 0..s-1. Example: width 800, s = 9, centre X 1 at 35 px: plan 0 sits
        // at pixel 400 - 35 = 365; origin 400 - 35 % 9 = 392, first = 392 % 9 = 5, lines at 5, 14,
        // ..., 365, ...
        int64_t first = Origin % s;
        if (first < 0)
            first += s;
        for (int64_t v = first; v < Extent; v += s)
            Out.push_back(static_cast<int>(v));
    };
    lines(Width / 2 - cx % s, Width, Xs);
    lines(Height / 2 - cz % s, Height, Ys);
}

void TPlanView::Zoom(int Delta)
{
    // Example: 35 zooms in to 40.25 and out to about 30.43. The result is held within 5..300 px
    // per unit.
    if (Delta > 0)
        PixelsPerUnit = std::min(PixelsPerUnit * kZoomStep, kMaxPixelsPerUnit);
    else if (Delta < 0)
        PixelsPerUnit = std::max(PixelsPerUnit / kZoomStep, kMinPixelsPerUnit);
}

void TPlanView::Pan(int dx, int dy)
{
    // A drag of 35 px right at 35 px per unit moves the centre 1 unit left, so the plan follows
    // the cursor.
    CenterX = static_cast<float>(CenterX - double(dx) / PixelsPerUnit);
    CenterZ = static_cast<float>(CenterZ - double(dy) / PixelsPerUnit);
}

std::string TPlanView::Caption() const
{
    return "Center " + Fixed(CenterX, 2) + ", " + Fixed(CenterZ, 2) + "  Grid " +
           Fixed(GridStep, 2);
}

std::string FormatPlanNumber(float Value)
{
    if (!std::isfinite(Value))
        return "0";
    const int digits = SignificantDigitsOf(Value);
    char buf[64];
    // Prints with the count SignificantDigitsOf gives, then reads the exponent back. Between -5
    // and 9 the value is printed again in fixed form with digits - 1 - exponent decimals; if the
    // count is 5, 0.12345 prints "1.2345e-01", exponent -1, then "0.12345" with 5 decimals. A
    // negative zero prints as "-0" and is shown as "0".
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(Value),
                           std::chars_format::scientific, digits - 1);
    const std::string scientific(buf, r.ptr);
    const int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
    if (exponent < -5 || exponent > 9)
        return scientific;
    r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(Value), std::chars_format::fixed,
                      std::max(0, digits - 1 - exponent));
    const std::string fixed(buf, r.ptr);
    return fixed == "-0" ? "0" : fixed;
}

bool TryParsePlanNumber(std::string_view Text, float& Value)
{
    Text = TrimBlanks(Text);
    // A leading plus is dropped after trimming, before the text reaches TryTextToFloat. Value is
    // written only when the result is finite.
    if (!Text.empty() && Text.front() == '+')
        Text.remove_prefix(1);
    float v = 0;
    if (!TryTextToFloat(Text, v) || !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

bool TranslatePlanPoints(TFloorPlanPointArray& Points, float DX, float DZ, std::string& Message)
{
    Message.clear();
    // Work is done on a copy, so a refusal leaves Points as it was. A single addition that
    // overflows gives infinity, which the finiteness test reports.
    TFloorPlanPointArray moved = Points;
    for (TFloorPlanPoint& p : moved) {
        p.X += DX;
        p.Z += DZ;
        if (!std::isfinite(p.X) || !std::isfinite(p.Z)) {
            Message = "Translation would move the plan past the largest finite coordinate";
            return false;
        }
    }
    Points = std::move(moved);
    return true;
}
