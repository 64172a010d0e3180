#pragma once
// Names for the accessibility bus: a screen reader names a control by what a sighted user
// reads beside it. Windows built from labels and fields call NameInputControls once their
// controls stand where they show.
#include <QString>

class QWidget;

// A control that takes input: a text field, spin box, slider, scroll bar, drop-down list,
// item view or editable text.
bool IsInputControl(const QWidget& Control);
// The caption a sighted user reads for Control: the label whose buddy it is; else, in a
// form or grid layout, the label of its row (or the one right above it in a grid); in a
// row of a box layout, the label before it; among controls at fixed places, the label on
// its left in the same row, else the one right above it. Mnemonic marks and a closing
// colon are dropped; empty when there is no such label.
QString CaptionBeside(const QWidget& Control);
// The words of a control's name written in capitals ("FogDensity" gives "Fog density"), for
// a control whose caption alone says too little beside its neighbours ("Density:").
QString WordsOfName(const QString& CamelCase);
// Gives every input control below Root that has no accessible name the caption beside it;
// the bus names each drop-down list by that name, whatever entry it shows (its value).
void NameInputControls(QWidget& Root);
