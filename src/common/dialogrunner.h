#pragma once
// DialogRunner: the one seam through which the program shows its own modal dialogs (Site
// Manager, Options, Properties, Find and Replace, Go to line, Editor Options, ...). The real
// runner calls QDialog::exec(); tests install ScriptedDialogRunner (tests/support), which
// hands the dialog to a handler that fills in its controls and answers synchronously, so no
// test polls for a modal window. Message boxes and file dialogs go through Prompter instead.

#include <QDialog>

class DialogRunner
{
public:
    virtual ~DialogRunner() = default;
    // Shows `dialog` modally and returns its result (QDialog::Accepted or Rejected).
    virtual int exec(QDialog &dialog) = 0;
};

// The runner of a real run.
class ModalDialogRunner final : public DialogRunner
{
public:
    int exec(QDialog &dialog) override { return dialog.exec(); }
};
