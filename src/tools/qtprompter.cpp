/*
 * Implements the Prompter interface with Qt's modal dialogs. Each method builds a QMessageBox,
 * QFileDialog or TmyDialog, parents it to the stored widget or, once that is gone, to the
 * application's active window, runs it with exec() and turns the outcome back into a Prompter
 * value. Standard buttons pass through toStandard and fromStandard, and both follow kButtonOrder,
 * so buttons are added and defaults picked in one order. Message texts go through displayText and
 * are shown as plain text. A box closed without a recognised click yields its escape value in
 * message and choice, and Refuse in trustPeer.
 */
#include "tools/qtprompter.h"

#include "tools/inputdialog.h"

#include <array>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Reading order, which also decides the default when none is given.
constexpr std::array kButtonOrder{Prompter::Yes,     Prompter::YesToAll, Prompter::No,
                                  Prompter::NoToAll, Prompter::Ok,       Prompter::Abort,
                                  Prompter::Retry,   Prompter::Ignore,   Prompter::Cancel};

// Maps each Prompter button to the QMessageBox button of the same meaning; NoButton, and any value
// outside the listed cases, gives QMessageBox::NoButton.
QMessageBox::StandardButton toStandard(Prompter::Button button)
{
    switch (button) {
    case Prompter::Ok:
        return QMessageBox::Ok;
    case Prompter::Cancel:
        return QMessageBox::Cancel;
    case Prompter::Yes:
        return QMessageBox::Yes;
    case Prompter::No:
        return QMessageBox::No;
    case Prompter::YesToAll:
        return QMessageBox::YesToAll;
    case Prompter::NoToAll:
        return QMessageBox::NoToAll;
    case Prompter::Abort:
        return QMessageBox::Abort;
    case Prompter::Retry:
        return QMessageBox::Retry;
    case Prompter::Ignore:
        return QMessageBox::Ignore;
    case Prompter::NoButton:
        break;
    }
    return QMessageBox::NoButton;
}

Prompter::Button fromStandard(QMessageBox::StandardButton button)
{
    // Inverts toStandard by trying every button in kButtonOrder, so a standard button outside that
    // list, such as QMessageBox::NoButton after the box was closed, maps to NoButton.
    for (Prompter::Button b : kButtonOrder) {
        if (toStandard(b) == button)
            return b;
    }
    return Prompter::NoButton;
}

// Prompter's Error becomes Qt's Critical icon; None and unlisted values show no icon.
QMessageBox::Icon toQtIcon(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Information:
        return QMessageBox::Information;
    case Prompter::Icon::Warning:
        return QMessageBox::Warning;
    case Prompter::Icon::Error:
        return QMessageBox::Critical;
    case Prompter::Icon::Question:
        return QMessageBox::Question;
    case Prompter::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Texts are written with Windows line breaks in places; a label wants plain "\n".
QString displayText(QString text)
{
    // CR LF must be replaced before lone CRs, or "a\r\nb" would become "a\n\nb" instead of "a\nb".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace

QtPrompter::QtPrompter(QWidget *parent)
    : m_parent(parent)
{}

QWidget *QtPrompter::parentWidget() const
{
    // QPointer clears itself when the widget is destroyed, so a deleted parent falls back to the
    // active window, which may itself be null.
    return m_parent ? m_parent.data() : QApplication::activeWindow();
}

Prompter::Button QtPrompter::effectiveDefault(Buttons buttons, Button defaultButton)
{
    // An empty set counts as OK alone, as in message. Example: Yes|No|Cancel with default Retry:
    // Retry is not offered, so the first offered button in kButtonOrder, Yes, is used.
    if (buttons == NoButton)
        buttons = Ok;
    if (defaultButton != NoButton && buttons.testFlag(defaultButton))
        return defaultButton;
    for (Button b : kButtonOrder) {
        if (buttons.testFlag(b))
            return b;
    }
    // Reached only when none of the buttons in kButtonOrder is set in buttons.
    return Ok;
}

Prompter::Button QtPrompter::escapeButton(Buttons buttons, Button defaultButton)
{
    // Cancel takes precedence over No. Yes|No|Cancel gives Cancel, Yes|No gives No, and Ok|Retry
    // gives the effective default, Ok.
    if (buttons.testFlag(Cancel))
        return Cancel;
    if (buttons.testFlag(No))
        return No;
    return effectiveDefault(buttons, defaultButton);
}

Prompter::Button QtPrompter::message(Icon icon, const QString &title, const QString &text,
                                     Buttons buttons, Button defaultButton)
{
    // An empty set becomes a single OK button, so the box always has a button.
    if (buttons == NoButton)
        buttons = Ok;
    QMessageBox box(toQtIcon(icon), title, displayText(text), QMessageBox::NoButton,
                    parentWidget());
    box.setTextFormat(Qt::PlainText);
    // Buttons are added in kButtonOrder, whatever order the caller combined the flags in.
    for (Button b : kButtonOrder) {
        if (buttons.testFlag(b))
            box.addButton(toStandard(b));
    }
    box.setDefaultButton(toStandard(effectiveDefault(buttons, defaultButton)));
    const Button escape = escapeButton(buttons, defaultButton);
    box.setEscapeButton(box.button(toStandard(escape)));
    box.exec();
    // A box closed by its title bar, with no recognised click, yields NoButton here, and the
    // escape button is returned in its place.
    const Button clicked = fromStandard(box.standardButton(box.clickedButton()));
    return clicked == NoButton ? escape : clicked;
}

// The button labels become buttons whose index is the result. Only the button at escapeIndex takes
// the reject role. An index outside the list, such as -1, sets no escape button, and a close
// without a click then returns that index unchanged.
int QtPrompter::choice(Icon icon, const QString &title, const QString &text,
                       const QStringList &buttons, int escapeIndex)
{
    QMessageBox box(toQtIcon(icon), title, displayText(text), QMessageBox::NoButton,
                    parentWidget());
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton *> added;
    for (int i = 0; i < buttons.size(); ++i)
        added << box.addButton(buttons.at(i), i == escapeIndex ? QMessageBox::RejectRole
                                                               : QMessageBox::AcceptRole);
    if (escapeIndex >= 0 && escapeIndex < added.size())
        box.setEscapeButton(added.at(escapeIndex));
    box.exec();
    // indexOf gives -1 for a null or unknown clicked button.
    const int clicked = int(added.indexOf(box.clickedButton()));
    return clicked >= 0 ? clicked : escapeIndex;
}

std::optional<QString> QtPrompter::input(const QString &caption, const QString &prompt,
                                         const QString &initial, bool password)
{
    TmyDialog dialog(parentWidget());
    dialog.Prepare(caption, prompt);
    dialog.setPasswordMode(password);
    dialog.setText(initial);
    // A rejected dialog yields nullopt, which differs from an accepted empty text.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.text();
}

QStringList QtPrompter::openFiles(const FileRequest &request)
{
    QFileDialog dialog(parentWidget(), request.caption, request.directory, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // request.multiple chooses between one and several existing files; cancelling gives an empty
    // list.
    dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // An empty fileName leaves the dialog's own preselection in place.
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtPrompter::saveFile(const FileRequest &request)
{
    QFileDialog dialog(parentWidget(), request.caption, request.directory, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet. value(0) gives an empty string when nothing
    // was selected.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString QtPrompter::folder(const QString &caption, const QString &directory)
{
    QFileDialog dialog(parentWidget(), caption, directory);
    dialog.setFileMode(QFileDialog::Directory);
    // ShowDirsOnly hides plain files, so only folders can be chosen.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

Prompter::Trust QtPrompter::trustPeer(const QString &title, const QString &text,
                                      const QString &details, bool allowAlways)
{
    QString shown = displayText(text);
    // The details, such as a fingerprint, follow the text after a blank line.
    if (!details.isEmpty())
        shown += QLatin1String("\n\n") + displayText(details);
    QMessageBox box(QMessageBox::Warning, title, shown, QMessageBox::NoButton, parentWidget());
    box.setTextFormat(Qt::PlainText);
    // The user may want to copy the fingerprint to compare it elsewhere.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *once = box.addButton(tr("Trust once"), QMessageBox::AcceptRole);
    // Object names let each button be found with findChild.
    once->setObjectName(QStringLiteral("trustOnce"));
    QPushButton *always = nullptr;
    // Always trust is added only when allowAlways is set. Otherwise always stays null, and the
    // null check below keeps a null clicked button from matching it.
    if (allowAlways) {
        always = box.addButton(tr("Always trust"), QMessageBox::AcceptRole);
        always->setObjectName(QStringLiteral("trustAlways"));
    }
    QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("trustCancel"));
    // Cancel is both the default and the escape button, so Enter or Escape refuses and trusting
    // needs an explicit click.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == once)
        return Trust::Once;
    if (always && box.clickedButton() == always)
        return Trust::Always;
    // Cancel, closing the box, and any other outcome all refuse.
    return Trust::Refuse;
}
