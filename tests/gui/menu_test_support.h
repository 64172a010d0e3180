#pragma once
// Menu items as a user reads them.
#include <QAction>
#include <QLatin1String>
#include <QString>

// The caption shown: without the '&' that marks the item's access key ("&&" shows one).
inline QString PlainCaption(const QAction* Action)
{
    const QString text = Action->text();
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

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
