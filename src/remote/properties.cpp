/*
 * Builds the Properties dialog: one "General" page with mouse-selectable value labels and a
 * permissions group of nine check boxes, indexed by the Who and Bit enums. The bold label shows
 * the boxes as three digits and is refreshed through recompute after every change of the boxes.
 * User clicks set the changed flag; SetPermissionText sets the boxes through setChecked and leaves
 * the flag alone. The permissions group and the note under it start hidden, and only
 * ShowPermissions and ShowChangeNote bring them up. Each time the dialog is shown it is centred
 * and the flag is cleared.
 */
#include "remote/properties.h"

#include "tools/centre.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TPropDlg::TPropDlg(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_pages(new QTabWidget(this))
{
    setWindowTitle(tr("Properties"));

    auto *general = new QWidget;
    general->setObjectName(QStringLiteral("General"));
    m_pages->addTab(general, tr("General"));

    auto *information = new QGroupBox(tr("File Information:"), general);
    auto *form = new QFormLayout(information);
    // Every value label is a child of the group box, and its text can be selected with the mouse.
    auto value = [information](const char *name) {
        auto *label = new QLabel(information);
        label->setObjectName(QLatin1String(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    m_name = value("NameLabel");
    m_size = value("SizeLabel");
    m_date = value("DateLabel");
    m_type = value("TypeLabel");
    m_owner = value("OwnerLabel");
    m_group = value("GroupLabel");
    // The caption is a label of its own, not row text, so SetPermissionText can hide it together
    // with the type value.
    m_typeCaption = new QLabel(tr("Type:"), information);
    form->addRow(tr("Name: "), m_name);
    form->addRow(tr("Size: "), m_size);
    form->addRow(tr("Date: "), m_date);
    form->addRow(m_typeCaption, m_type);
    form->addRow(tr("Owner:"), m_owner);
    form->addRow(tr("Group:"), m_group);

    m_permissions = new QGroupBox(tr("Permissions"), general);
    m_permissions->setObjectName(QStringLiteral("Permissions"));
    auto *permissionsLayout = new QVBoxLayout(m_permissions);
    m_number = new QLabel(m_permissions);
    m_number->setObjectName(QStringLiteral("AttribNr"));
    QFont bold = m_number->font();
    bold.setBold(true);
    m_number->setFont(bold);
    permissionsLayout->addWidget(m_number);
    auto *boxesRow = new QHBoxLayout;
    const QString whoNames[3] = {tr("Owner"), tr("Group"), tr("World")};
    const char *whoObjects[3] = {"OwnerBox", "GroupBox", "WorldBox"};
    const QString bitNames[3] = {tr("Read"), tr("Write"), tr("Execute")};
    for (int who = 0; who < 3; ++who) {
        auto *box = new QGroupBox(whoNames[who], m_permissions);
        box->setObjectName(QLatin1String(whoObjects[who]));
        auto *column = new QVBoxLayout(box);
        for (int bit = 0; bit < 3; ++bit) {
            auto *check = new QCheckBox(bitNames[bit], box);
            // clicked, unlike toggled, is not emitted by setChecked, so only the user's clicks
            // mark the dialog as changed.
            connect(check, &QCheckBox::clicked, this, [this] {
                recompute();
                m_changed = true;
            });
            column->addWidget(check);
            // The first index is Owner, Group, World and the second is Read, Write, Execute, the
            // same order as the enums that NumberText and box() use.
            m_boxes[who][bit] = check;
        }
        m_whoBoxes[who] = box;
        boxesRow->addWidget(box);
    }
    permissionsLayout->addLayout(boxesRow);
    m_changeNote = new QLabel(tr("Only the boxes you change are changed, on each entry by itself. "
                                 "Links are left alone, and files inside folders get Execute "
                                 "only where they have it already."),
                              m_permissions);
    m_changeNote->setObjectName(QStringLiteral("ChangeNote"));
    m_changeNote->setWordWrap(true);
    m_changeNote->hide();
    permissionsLayout->addWidget(m_changeNote);
    m_permissions->hide();

    auto *pageLayout = new QVBoxLayout(general);
    pageLayout->addWidget(information);
    pageLayout->addWidget(m_permissions);
    pageLayout->addStretch();

    auto *ok = new QPushButton(tr("OK"), this);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    ok->setDefault(true);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);
    // No box is checked yet, so the number starts as "000".
    recompute();
}

void TPropDlg::SetPermissionText(const QString &text)
{
    const bool shown = !text.isEmpty();
    // Only the three boxes inside the group are hidden. The group itself and the change note keep
    // whatever visibility they already have.
    for (QGroupBox *box : m_whoBoxes)
        box->setVisible(shown);
    m_number->setVisible(shown);
    m_typeCaption->setVisible(shown);
    m_type->setVisible(shown);
    if (!shown)
        return;
    // Any other first character, such as "c" or "s", leaves the type text as it was.
    switch (text.at(0).unicode()) {
    case '-':
        m_type->setText(tr("Remote file"));
        break;
    case 'd':
        m_type->setText(tr("Remote directory"));
        break;
    case 'l':
        m_type->setText(tr("Remote symbolic link"));
        break;
    default:
        break;
    }
    static const char letters[3] = {'r', 'w', 'x'};
    for (int who = 0; who < 3; ++who) {
        for (int bit = 0; bit < 3; ++bit) {
            // For Group (1) and Execute (2) this gives 1 + 3 + 2 = 6, the "x" of "rwxr-xr-x" in
            // "drwxr-xr-x". A short text unchecks the boxes past its end, and letters such as "s"
            // or "t" uncheck their box.
            const qsizetype at = 1 + who * 3 + bit;
            m_boxes[who][bit]->setChecked(at < text.size() && text.at(at) == QChar(letters[bit]));
        }
    }
    // setChecked emits no clicked signal, so the number is refreshed here.
    recompute();
}

QString TPropDlg::NumberText() const
{
    QString digits;
    for (int who = 0; who < 3; ++who) {
        // rwx gives 4 + 2 + 1 = 7 and r-x gives 5, so "rwxr-xr-x" reads "755". Each digit is at
        // most 7, so one character holds it.
        const int digit = (m_boxes[who][Read]->isChecked() ? 4 : 0) +
                          (m_boxes[who][Write]->isChecked() ? 2 : 0) +
                          (m_boxes[who][Execute]->isChecked() ? 1 : 0);
        digits.append(QChar(u'0' + digit));
    }
    return digits;
}

void TPropDlg::ShowPermissions()
{
    m_permissions->show();
    // Index 0 is the "General" page, the only tab, where the group sits.
    m_pages->setCurrentIndex(0);
}

void TPropDlg::ShowChangeNote()
{
    m_changeNote->show();
}

void TPropDlg::recompute()
{
    m_number->setText(NumberText());
}

void TPropDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    centreOnScreen(this);
    // Only clicks after the dialog came up count; coming back to it later keeps them.
    m_changed = false;
}
