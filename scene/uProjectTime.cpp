/*
 * Holds the timeline state and counts its changes. Every setter leaves Revision alone when the
 * value already matches, so comparing revisions shows whether anything changed.
 */
#include "scene/uProjectTime.h"

#include <cmath>

#include "base/uErrors.h"

double FrameSeconds(int32_t Frame, float FPS)
{
    // Written so that a NaN rate takes the floor too.
    const double fps = FPS > 0.001f ? double(FPS) : 0.001;
    return double(Frame) / fps;
}

void TProjectTime::Reset()
{
    StartFrame = 0;
    EndFrame = 100;
    CurrentFrame = 0;
    FPS = 30.0f;
    Playing = false;
    LoopTimeline = false;
    Revision = 0;
}

void TProjectTime::SetCurrentFrame(int32_t Frame)
{
    // With range 0..100, frame -5 becomes 0 and frame 150 becomes 100.
    if (Frame < StartFrame)
        Frame = StartFrame;
    if (Frame > EndFrame)
        Frame = EndFrame;
    if (Frame == CurrentFrame)
        return;
    CurrentFrame = Frame;
    ++Revision;
}

void TProjectTime::SetRange(int32_t Start, int32_t End)
{
    // Raised before anything is written, so the range stays as it was.
    if (End < Start)
        throw EArgumentError("Project start frame must not exceed end frame");
    StartFrame = Start;
    EndFrame = End;
    // Clamps the current frame into the new range. That call may raise Revision as well, so one
    // range change adds one or two.
    SetCurrentFrame(CurrentFrame);
    ++Revision;
}

void TProjectTime::SetFPS(float Value)
{
    // An infinite rate would make every time 0 and playback arithmetic undefined.
    if (!(Value > 0) || !std::isfinite(Value))
        throw EArgumentError("Project FPS must be greater than zero");
    if (Value == FPS)
        return;
    FPS = Value;
    ++Revision;
}

void TProjectTime::SetLoop(bool Value)
{
    if (Value == LoopTimeline)
        return;
    LoopTimeline = Value;
    ++Revision;
}
