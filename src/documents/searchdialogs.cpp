/*
 * Builds the three search dialogs in code and moves their settings in and out through getters and
 * setters. TTextSearchDialog puts the search box in a grid, with option check boxes and direction
 * radio buttons below it; TTextReplaceDialog adds a replacement box in row 1 of that grid. On OK,
 * accept calls the virtual fileTexts, which files each box's text at the top of its history
 * through FileText, so a caller reads updated histories once the dialog has closed.
 * TConfirmReplaceDialog ends with the Answer value of the button pressed.
 */
#include "documents/searchdialogs.h"

#include "documents/searchstate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Sets the objectName that tests and the search code use to find controls, and hands the widget
// back so creating and naming fit in one expression.
template<class T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// An editable history box: NoInsert keeps Enter from adding entries by itself, since FileText does
// the filing, and the limit leaves one slot above HistoryLength, which FileText trims back after
// inserting.
QComboBox *textBox(const char *name, QWidget *parent)
{
    auto *box = named(new QComboBox(parent), name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumContentsLength(28);
    box->setMaxCount(SearchState::HistoryLength + 1);
    return box;
}

// Replaces the items while keeping the text being edited, which clearing and refilling the list
// would otherwise change.
void setEntries(QComboBox *box, const QStringList &entries)
{
    const QString text = box->currentText();
    box->clear();
    box->addItems(entries);
    box->setEditText(text);
}

QStringList entries(const QComboBox *box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

} // namespace

// --- TTextSearchDialog ----------------------------------------------------------------------

TTextSearchDialog::TTextSearchDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Search Text"));
    auto *layout = new QVBoxLayout(this);
    // SetFixedSize holds the dialog at its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_textGrid = new QGridLayout;
    cbSearchText = textBox("cbSearchText", this);
    auto *label = new QLabel(tr("&Search for:"), this);
    label->setBuddy(cbSearchText);
    m_textGrid->addWidget(label, 0, 0);
    m_textGrid->addWidget(cbSearchText, 0, 1);
    layout->addLayout(m_textGrid);

    auto *options = named(new QGroupBox(tr("Options"), this), "gbSearchOptions");
    auto *optionRows = new QVBoxLayout(options);
    auto check = [&](const char *name, const QString &text) {
        auto *box = named(new QCheckBox(text, options), name);
        optionRows->addWidget(box);
        return box;
    };
    cbSearchCaseSensitive = check("cbSearchCaseSensitive", tr("C&ase sensitivity"));
    cbSearchWholeWords = check("cbSearchWholeWords", tr("&Whole words only"));
    cbSearchFromCursor = check("cbSearchFromCursor", tr("Search from &caret"));
    cbSearchSelectedOnly = check("cbSearchSelectedOnly", tr("&Selected text only"));
    cbRegularExpression = check("cbRegularExpression", tr("&Regular expression"));

    auto *direction = named(new QGroupBox(tr("Direction"), this), "rgSearchDirection");
    auto *directionRows = new QVBoxLayout(direction);
    // Sharing the group box as their parent makes the two radio buttons exclusive; forward is
    // checked at the start.
    rbForward = named(new QRadioButton(tr("&Forward"), direction), "rbForward");
    rbBackward = named(new QRadioButton(tr("&Backward"), direction), "rbBackward");
    rbForward->setChecked(true);
    directionRows->addWidget(rbForward);
    directionRows->addWidget(rbBackward);
    directionRows->addStretch();

    auto *groups = new QHBoxLayout;
    groups->addWidget(options);
    groups->addWidget(direction);
    layout->addLayout(groups);

    auto *buttons = new QDialogButtonBox(this);
    btnOK = named(buttons->addButton(QDialogButtonBox::Ok), "btnOK");
    btnCancel = named(buttons->addButton(QDialogButtonBox::Cancel), "btnCancel");
    btnOK->setText(tr("OK"));
    btnCancel->setText(tr("Cancel"));
    btnOK->setDefault(true);
    // OK and Cancel go through the box's accepted and rejected signals, so the accept override
    // below also runs for OK.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    cbSearchText->setFocus();
}

bool TTextSearchDialog::SearchBackwards() const
{
    return rbBackward->isChecked();
}

// Checking one of the exclusive pair unchecks the other, so one call sets both buttons.
void TTextSearchDialog::setSearchBackwards(bool on)
{
    (on ? rbBackward : rbForward)->setChecked(true);
}

bool TTextSearchDialog::SearchCaseSensitive() const
{
    return cbSearchCaseSensitive->isChecked();
}

void TTextSearchDialog::setSearchCaseSensitive(bool on)
{
    cbSearchCaseSensitive->setChecked(on);
}

bool TTextSearchDialog::SearchFromCursor() const
{
    return cbSearchFromCursor->isChecked();
}

void TTextSearchDialog::setSearchFromCursor(bool on)
{
    cbSearchFromCursor->setChecked(on);
}

bool TTextSearchDialog::SearchInSelectionOnly() const
{
    return cbSearchSelectedOnly->isChecked();
}

void TTextSearchDialog::setSearchInSelectionOnly(bool on)
{
    cbSearchSelectedOnly->setChecked(on);
}

bool TTextSearchDialog::SearchWholeWords() const
{
    return cbSearchWholeWords->isChecked();
}

void TTextSearchDialog::setSearchWholeWords(bool on)
{
    cbSearchWholeWords->setChecked(on);
}

bool TTextSearchDialog::SearchRegularExpression() const
{
    return cbRegularExpression->isChecked();
}

void TTextSearchDialog::setSearchRegularExpression(bool on)
{
    cbRegularExpression->setChecked(on);
}

QString TTextSearchDialog::SearchText() const
{
    return cbSearchText->currentText();
}

void TTextSearchDialog::setSearchText(const QString &text)
{
    cbSearchText->setEditText(text);
    // The whole text is selected so typing replaces it; lineEdit exists because the box is
    // editable.
    cbSearchText->lineEdit()->selectAll();
}

QStringList TTextSearchDialog::SearchTextHistory() const
{
    return entries(cbSearchText);
}

void TTextSearchDialog::setSearchTextHistory(const QStringList &list)
{
    setEntries(cbSearchText, list);
}

void TTextSearchDialog::FileText(QComboBox *box)
{
    const QString text = box->currentText();
    if (text.isEmpty())
        return;
    // Walking from the end keeps the indices still to be visited valid as matches are removed, and
    // every case-insensitive match goes, so the text appears once: with the items foo and Bar and
    // the text bar, the list ends as bar, foo.
    for (int i = box->count() - 1; i >= 0; --i)
        if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            box->removeItem(i);
    box->insertItem(0, text);
    while (box->count() > SearchState::HistoryLength)
        box->removeItem(box->count() - 1);
    // Inserting and removing items can change the edit text, so the filed text is put back as the
    // current text.
    box->setEditText(text);
}

void TTextSearchDialog::fileTexts()
{
    FileText(cbSearchText);
}

void TTextSearchDialog::accept()
{
    // The histories are filed before the dialog closes, so they are current when exec returns.
    fileTexts();
    QDialog::accept();
}

// --- TTextReplaceDialog ---------------------------------------------------------------------

TTextReplaceDialog::TTextReplaceDialog(QWidget *parent)
    : TTextSearchDialog(parent)
{
    setWindowTitle(tr("Replace text"));
    cbReplaceText = textBox("cbReplaceText", this);
    auto *label = new QLabel(tr("&Replace with:"), this);
    label->setBuddy(cbReplaceText);
    textGrid()->addWidget(label, 1, 0);
    textGrid()->addWidget(cbReplaceText, 1, 1);
    // The replacement box is created after the base class's option boxes and buttons, so this
    // makes Tab go from the search box straight to it.
    setTabOrder(cbSearchText, cbReplaceText);
}

QString TTextReplaceDialog::ReplaceText() const
{
    return cbReplaceText->currentText();
}

void TTextReplaceDialog::setReplaceText(const QString &text)
{
    cbReplaceText->setEditText(text);
}

QStringList TTextReplaceDialog::ReplaceTextHistory() const
{
    return entries(cbReplaceText);
}

void TTextReplaceDialog::setReplaceTextHistory(const QStringList &list)
{
    setEntries(cbReplaceText, list);
}

void TTextReplaceDialog::fileTexts()
{
    // The base files the search text first, so both boxes are filed on OK.
    TTextSearchDialog::fileTexts();
    FileText(cbReplaceText);
}

// --- TConfirmReplaceDialog ------------------------------------------------------------------

TConfirmReplaceDialog::TConfirmReplaceDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Confirm replace"));
    auto *icon = named(new QLabel(this), "imgIcon");
    // The icon takes the style's message-box icon size, like a standard question box.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size, size));
    lblConfirmation = named(new QLabel(this), "lblConfirmation");
    lblConfirmation->setWordWrap(true);
    lblConfirmation->setTextFormat(Qt::PlainText); // the found text is shown as it is
    lblConfirmation->setMinimumWidth(280);

    auto *question = new QHBoxLayout;
    question->addWidget(icon, 0, Qt::AlignTop);
    question->addWidget(lblConfirmation, 1);

    // Each button ends the dialog with its own Answer, so exec returns Yes, No, Cancel or
    // YesToAll; auto-default is off, so Enter goes to btnReplace, the default set below.
    auto button = [this](const char *name, const QString &text, int answer) {
        auto *b = named(new QPushButton(text, this), name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, answer] { done(answer); });
        return b;
    };
    btnReplace = button("btnReplace", tr("&Yes"), Yes);
    btnSkip = button("btnSkip", tr("&No"), No);
    btnCancel = button("btnCancel", tr("Cancel"), Cancel);
    btnReplaceAll = button("btnReplaceAll", tr("Yes to &all"), YesToAll);
    btnReplace->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnReplace);
    buttons->addWidget(btnSkip);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnReplaceAll);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(question);
    layout->addLayout(buttons);
}

void TConfirmReplaceDialog::PrepareShow(const QString &found)
{
    lblConfirmation->setText(tr("Replace this occurence of \"%1\"?").arg(found));
}
