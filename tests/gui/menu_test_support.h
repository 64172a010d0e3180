#pragma once
// Menu items as a user reads them.
#include <QAction>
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
