#pragma once
// Menu item captions as tests name them.
#include <QLatin1String>
#include <QString>

// Edit > Undo and Redo carry the name of the command they act on ("Undo Rename\tCtrl+Z");
// a test that names "Undo\tCtrl+Z" means the item whatever it names.
inline bool SameUndoItem(const QString& Text, const QString& Wanted)
{
    for (const char* verb : {"Undo", "Redo"}) {
        const QString keys = Wanted.section(QLatin1Char('\t'), 1);
        if (Wanted.section(QLatin1Char('\t'), 0, 0) == QLatin1String(verb) &&
            Text.startsWith(QLatin1String(verb) + QLatin1Char(' ')) &&
            Text.endsWith(QLatin1Char('\t') + keys))
            return true;
    }
    return false;
}
