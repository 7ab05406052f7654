/*
 * A fixed-size single-line input dialog with a prompt tied to its edit field and OK and Cancel
 * buttons. Prepare resets the caption, prompt and field before each use, and setText can then
 * prefill the field. Each time it is shown the dialog centres itself and gives the field focus.
 */
#include "tools/inputdialog.h"

#include "tools/centre.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TmyDialog::TmyDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_prompt(new QLabel(this))
    , m_edit(new QLineEdit(this))
    , m_ok(new QPushButton(tr("OK"), this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
{
    m_prompt->setObjectName(QStringLiteral("prompt"));
    m_edit->setObjectName(QStringLiteral("edit"));
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // A mnemonic in the prompt text moves focus to the edit field.
    m_prompt->setBuddy(m_edit);
    m_edit->setMinimumWidth(300);

    // Enter presses OK; QDialog maps Escape to reject, which is what Cancel does.
    m_ok->setDefault(true);
    // Cancel would otherwise become the default while it has focus, and Enter would then cancel.
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TmyDialog::Prepare(const QString &caption, const QString &prompt)
{
    setWindowTitle(caption);
    m_prompt->setText(prompt);
    // A previous answer is never offered again.
    m_edit->clear();
}

void TmyDialog::setPasswordMode(bool on)
{
    m_edit->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
    // One "*" per character, whatever the style's own mask character is.
    m_edit->setStyleSheet(on ? QStringLiteral("lineedit-password-character: 42;") : QString());
}

QString TmyDialog::text() const
{
    return m_edit->text();
}

void TmyDialog::setText(const QString &text)
{
    m_edit->setText(text);
    // Selected so the first keystroke replaces the prefilled text.
    m_edit->selectAll();
}

void TmyDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    centreOnScreen(this);
    // Done after showing so typing goes straight into the field.
    m_edit->setFocus(Qt::OtherFocusReason);
}
