/*
 * Builds the camera settings window: a slider and an edit for field of view, a slider and an edit
 * for exposure, and five edits for the camera's position, yaw and pitch. The lens lives in the
 * environment that the Environment callback returns at each event. Lens edits go through
 * LensControlChange, which writes the environment, mirrors the stored value into the partner
 * control and calls Edited and Change only when the stored lens moved. Placement edits go through
 * ApplyCameraEdits, which hands a whole placement to ApplyCamera and then calls Change. While the
 * code itself sets control values, the Updating flag is raised so that the signals this fires
 * write nothing back.
 */
#include "editor/windows/uCameraWindow.h"

#include "document/uProjectDocument.h"
#include "editor/api/uEditorContext.h"
#include "editor/windows/uWindowPlacement.h"
#include "render/uErrorBox.h"
#include "scene/uCinematicEnvironment.h"

#include <QDoubleSpinBox>
#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <utility>

#include <algorithm>
#include <cmath>

namespace {

// std::nearbyint follows the current floating-point rounding mode; in the default mode ties go to
// the even neighbour, so 12.5 gives 12 and 13.5 gives 14.
int RoundHalfEven(double v)
{
    return int(std::nearbyint(v));
}

// The exposure edit: it shows two decimals, but takes up to four when typed and then shows
// them, so typing 1.234 keeps 1.234 and the edit shows the value the lens stores.
class TExposureSpinBox : public QDoubleSpinBox {
public:
    explicit TExposureSpinBox(QWidget* Parent) : QDoubleSpinBox(Parent) { setDecimals(4); }

    // Tries two, then three decimals and returns the first whose rounded value equals the
    // four-decimal rounding, and four decimals otherwise. With 1.5, "1.50" matches "1.5000" and is
    // shown; with 1.234, "1.23" fails and "1.234" matches; with 1.2345 only four decimals match.
    QString textFromValue(double Value) const override
    {
        QLocale shown = locale();
        shown.setNumberOptions(QLocale::OmitGroupSeparator);
        for (int d = 2; d < decimals(); ++d)
            if (QString::number(Value, 'f', d).toDouble() ==
                QString::number(Value, 'f', decimals()).toDouble())
                return shown.toString(Value, 'f', d);
        return shown.toString(Value, 'f', decimals());
    }
};

}  // namespace

TCameraForm::TCameraForm(TCameraWindowCallbacks callbacks, QWidget* Parent)
    : QWidget(Parent, Qt::Window), Callbacks(std::move(callbacks))
{
    FormCreate();
}

void TCameraForm::FormCreate()
{
    setWindowTitle(QStringLiteral("Camera Settings"));
    setObjectName(QStringLiteral("CameraWindow"));
    Updating = true;  // building the controls changes nothing
    resize(340, 430);
    setMinimumSize(340, 430);  // the controls stand at fixed places
    const auto label = [&](const char* text, int top, int left, bool bold = false) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->move(left, top);
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        l->adjustSize();
    };
    // Each slider reports to LensControlChange with itself as sender, inside RunGuarded; the
    // handler reads the slider's value itself.
    const auto slider = [&](const char* name, int top, int lo, int hi) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(QString::fromLatin1(name));
        s->setTickPosition(QSlider::NoTicks);
        s->setRange(lo, hi);
        s->setGeometry(12, top, 290, 30);
        connect(s, &QSlider::valueChanged, this,
                [this, s] { RunGuarded(this, [&] { LensControlChange(s); }); });
        return s;
    };
    const auto spin = [&](const char* name, int top, int left, int width, double lo, double hi,
                          double step, int decimals) {
        auto* e = new QDoubleSpinBox(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDecimals(decimals);
        e->setRange(lo, hi);
        e->setSingleStep(step);
        e->setGeometry(left, top, width, e->sizeHint().height());
        return e;
    };
    label("Field of View:", 12, 12);
    FovBar = slider("FovBar", 32, 20, 120);
    // This fires valueChanged, but Updating is still set, so nothing is written; UpdateControls
    // replaces the value at the end when an environment exists.
    FovBar->setValue(60);
    FovEdit = spin("FovEdit", 64, 12, 100, 20, 120, 1, 0);
    label("Exposure:", 92, 12);
    // The exposure bar counts hundredths: positions -200..200 stand for the edit's -2..2, so
    // position 150 is 1.5.
    ExposureBar = slider("ExposureBar", 112, -200, 200);
    ExposureBar->setValue(0);
    // Built outside the spin helper because it is the exposure subclass; its four decimals come
    // from its constructor.
    ExposureEdit = new TExposureSpinBox(this);
    ExposureEdit->setObjectName(QStringLiteral("ExposureEdit"));
    ExposureEdit->setRange(-2, 2);
    ExposureEdit->setSingleStep(0.05);
    ExposureEdit->setGeometry(12, 144, 100, ExposureEdit->sizeHint().height());
    // The field of view and exposure edits share the lens handler with the sliders; the position
    // and angle edits below go to CameraEditChange.
    for (QDoubleSpinBox* e : {FovEdit, ExposureEdit})
        connect(e, &QDoubleSpinBox::valueChanged, this,
                [this, e] { RunGuarded(this, [&] { LensControlChange(e); }); });

    label("Position:", 178, 12, true);
    label("X:", 208, 12);
    XEdit = spin("XEdit", 202, 60, 200, -100000, 100000, 0.1, 2);
    label("Y:", 236, 12);
    YEdit = spin("YEdit", 230, 60, 200, -100000, 100000, 0.1, 2);
    label("Z:", 264, 12);
    ZEdit = spin("ZEdit", 258, 60, 200, -100000, 100000, 0.1, 2);
    label("Rotation:", 294, 12, true);
    label("Yaw:", 324, 12);
    YawEdit = spin("YawEdit", 318, 60, 200, -3600, 3600, 1, 1);
    label("Pitch:", 352, 12);
    // The edit admits -90..90 while ApplyCameraEdits clamps to -89..89, so a typed 90 is accepted
    // and then pulled back to 89.
    PitchEdit = spin("PitchEdit", 346, 60, 200, -90, 90, 0.1, 1);
    for (QDoubleSpinBox* e : {XEdit, YEdit, ZEdit, YawEdit, PitchEdit})
        connect(e, &QDoubleSpinBox::valueChanged, this,
                [this, e] { RunGuarded(this, [&] { CameraEditChange(e); }); });
    // Each field and slider by its caption; the axes under "Position:" with its name.
    const std::pair<QWidget*, const char*> names[] = {
        {FovBar, "Field of View"},  {FovEdit, "Field of View"}, {ExposureBar, "Exposure"},
        {ExposureEdit, "Exposure"}, {XEdit, "Position X"},      {YEdit, "Position Y"},
        {ZEdit, "Position Z"},      {YawEdit, "Yaw"},           {PitchEdit, "Pitch"}};
    for (const auto& [control, name] : names)
        control->setAccessibleName(QString::fromLatin1(name));

    auto* read = new QPushButton(QStringLiteral("Read Current Camera"), this);
    read->setObjectName(QStringLiteral("ReadCurrentCamera"));
    read->setGeometry(12, 386, 140, read->sizeHint().height());
    connect(read, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [&] { ReadCurrentCameraClick(); }); });

    // Cleared before UpdateControls, which raises the flag itself for as long as it fills the
    // controls.
    Updating = false;
    UpdateControls();
}

void TCameraForm::UpdateControls()
{
    TCinematicEnvironment* env = Callbacks.Environment ? Callbacks.Environment() : nullptr;
    if (!env)
        return;
    // The rollback restores the flag's previous value on return, so a call made while it is
    // already set leaves it set.
    const QScopedValueRollback<bool> updating(Updating, true);
    FovBar->setValue(RoundHalfEven(env->FieldOfView));
    FovEdit->setValue(env->FieldOfView);
    // The bar takes exposure in hundredths: an exposure of 0.125 gives 12.5 and, rounded to even,
    // position 12.
    ExposureBar->setValue(RoundHalfEven(100.0 * env->Exposure));
    ExposureEdit->setValue(env->Exposure);
    // Without ReadCamera the placement edits keep whatever they show.
    if (Callbacks.ReadCamera) {
        TCameraPlacement p;
        Callbacks.ReadCamera(p);
        XEdit->setValue(p.Position.X);
        YEdit->setValue(p.Position.Y);
        ZEdit->setValue(p.Position.Z);
        YawEdit->setValue(p.Yaw);
        PitchEdit->setValue(p.Pitch);
    }
}

void TCameraForm::LensControlChange(QObject* Sender)
{
    if (Updating)
        return;
    TCinematicEnvironment* env = Callbacks.Environment ? Callbacks.Environment() : nullptr;
    if (!env)
        return;
    // The lens before the write decides below whether anything changed: a value typed back to what
    // is stored ends without Edited or Change.
    const float fieldOfView = env->FieldOfView, exposure = env->Exposure;
    {
        // The partner control shows the value as the setter stored it.
        const QScopedValueRollback<bool> updating(Updating, true);
        // The partner's setValue runs with Updating set, so its own valueChanged returns at once
        // instead of writing a second time.
        if (Sender == FovBar) {
            env->SetFieldOfView(float(FovBar->value()));
            FovEdit->setValue(env->FieldOfView);
        } else if (Sender == FovEdit) {
            env->SetFieldOfView(float(FovEdit->value()));
            FovBar->setValue(RoundHalfEven(env->FieldOfView));
        } else if (Sender == ExposureBar) {
            // Positions are hundredths: -37 asks for an exposure of -0.37 before the setter stores
            // it.
            env->SetExposure(float(ExposureBar->value()) / 100.0f);
            ExposureEdit->setValue(env->Exposure);
        } else if (Sender == ExposureEdit) {
            env->SetExposure(float(ExposureEdit->value()));
            ExposureBar->setValue(RoundHalfEven(100.0 * env->Exposure));
        } else {
            // Any other sender writes nothing and calls no callback.
            return;
        }
    }
    if (env->FieldOfView == fieldOfView && env->Exposure == exposure)
        return;
    // Edited runs before Change, so the project counts as changed before Change's listeners run.
    if (Callbacks.Edited)
        Callbacks.Edited();
    if (Callbacks.Change)
        Callbacks.Change();
}

void TCameraForm::CameraEditChange(QObject* Sender)
{
    // Ignores changes made while controls are being filled, and does nothing without ApplyCamera.
    if (!Updating && Callbacks.ApplyCamera)
        ApplyCameraEdits(Sender);
}

void TCameraForm::ApplyCameraEdits(QObject* Sender)
{
    // The placement as the camera holds it, with only the changed edit's value: the
    // others show fewer decimals than the camera keeps. Without a camera to read, the
    // edits give the whole placement.
    TCameraPlacement p;
    if (Callbacks.ReadCamera) {
        Callbacks.ReadCamera(p);
    } else {
        p.Position = Vec3(float(XEdit->value()), float(YEdit->value()), float(ZEdit->value()));
        p.Yaw = float(YawEdit->value());
        p.Pitch = float(PitchEdit->value());
    }
    // A sender that is none of the five edits changes no field; the placement still goes through
    // the clamp and on to ApplyCamera.
    if (Sender == XEdit)
        p.Position.X = float(XEdit->value());
    else if (Sender == YEdit)
        p.Position.Y = float(YEdit->value());
    else if (Sender == ZEdit)
        p.Position.Z = float(ZEdit->value());
    else if (Sender == YawEdit)
        p.Yaw = float(YawEdit->value());
    else if (Sender == PitchEdit)
        p.Pitch = float(PitchEdit->value());
    // The clamp covers whatever pitch the placement holds, whether it was read from the camera or
    // typed.
    p.Pitch = std::clamp(p.Pitch, -89.0f, 89.0f);
    // Only a pitch the clamp changed is written back: rewriting the field at each
    // keystroke would throw away what is being typed ("-12." would become "-12.0").
    if (const double typed = PitchEdit->value();
        Sender == PitchEdit && std::clamp(typed, -89.0, 89.0) != typed) {
        // Typing 90 clamps to 89 and the edit is rewritten to 89 with Updating set, so the rewrite
        // does not re-enter; typing -45 leaves the text alone.
        const QScopedValueRollback<bool> updating(Updating, true);
        PitchEdit->setValue(p.Pitch);
    }
    // ApplyCamera is checked again because this public method can be called without
    // CameraEditChange's check. Only Change follows: a placement edit never calls Edited.
    if (Callbacks.ApplyCamera)
        Callbacks.ApplyCamera(p);
    if (Callbacks.Change)
        Callbacks.Change();
}

void TCameraForm::ReadCurrentCameraClick()
{
    // Hands the camera's placement back as read, then reloads every control from the environment
    // and the camera; with either callback missing, only the reload happens.
    if (Callbacks.ReadCamera && Callbacks.ApplyCamera) {
        TCameraPlacement p;
        Callbacks.ReadCamera(p);
        Callbacks.ApplyCamera(p);
    }
    UpdateControls();
}

TCameraForm* ShowCameraWindow(TEditorContext& Context, TCameraWindowCallbacks Callbacks)
{
    // The lens is the project's: a change of it is a change of the project.
    if (!Callbacks.Edited)
        Callbacks.Edited = [&Context] { Context.Document().MarkChanged(); };
    // The default Edited above captures Context by reference, so the context must outlive the
    // window. The factory moves Callbacks into the new form and centres it, and the result is cast
    // back to that form.
    QWidget* w = Context.ToolWindows().Recreate("camera", [&] {
        auto* f = new TCameraForm(std::move(Callbacks), Context.ParentWindow());
        CentreOnScreen(*f);
        return f;
    });
    return static_cast<TCameraForm*>(w);
}
