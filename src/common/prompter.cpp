/*
 * Maps the first three captions onto Yes, No and Cancel of message(), with Yes as the default, and
 * turns the button pressed back into its index; any other answer gives escapeIndex.
 */
#include "common/prompter.h"

int Prompter::choice(Icon icon, const QString &title, const QString &text,
                     const QStringList &buttons, int escapeIndex)
{
    const Button standIns[] = {Yes, No, Cancel};
    Buttons offered;
    for (int i = 0; i < qMin<int>(int(buttons.size()), 3); ++i)
        offered |= standIns[i];
    const Button answer = message(icon, title, text, offered, standIns[0]);
    for (int i = 0; i < 3; ++i)
        if (answer == standIns[i] && i < buttons.size())
            return i;
    return escapeIndex;
}
