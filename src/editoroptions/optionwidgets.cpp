/*
 * Builds the colour picker's drop-down palette and the shortcut field's key capture. The picker
 * keeps its colour in m_color and shows it as a filled icon. setColor only changes what is shown,
 * while choose also emits colorChosen; every palette swatch and the colour dialog go through
 * choose. The shortcut field never takes typed text and turns each key press into a combination
 * through fromPress.
 */
#include "editoroptions/optionwidgets.h"

#include "editoroptions/keybindings.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QWidgetAction>

ColorPickerButton::ColorPickerButton(QWidget *parent)
    : QToolButton(parent)
{
    // InstantPopup opens the palette on any click, with no separate arrow to press.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(48, 14));
    auto *menu = new QMenu(this);
    auto *grid = new QWidget(menu);
    auto *layout = new QGridLayout(grid);
    layout->setSpacing(2);
    static const char *const colours[] = {
        "#000000", "#800000", "#008000", "#808000", "#000080", "#800080", "#008080", "#c0c0c0",
        "#808080", "#ff0000", "#00ff00", "#ffff00", "#0000ff", "#ff00ff", "#00ffff", "#ffffff",
        "#7f007f", "#007f00", "#00007f", "#7f7f00", "#dcffdc", "#ffffe0", "#e0e0ff", "#ff8000"};
    int i = 0;
    for (const char *name : colours) {
        const QColor colour = QColor::fromString(QLatin1String(name));
        auto *swatch = new QToolButton(grid);
        QPixmap pixmap(16, 16);
        pixmap.fill(colour);
        swatch->setIcon(pixmap);
        swatch->setAutoRaise(true);
        swatch->setToolTip(colour.name());
        connect(swatch, &QToolButton::clicked, this, [this, menu, colour] {
            menu->close();
            choose(colour);
        });
        // Eight swatches per row: index 9 lands in row 1, column 1.
        layout->addWidget(swatch, i / 8, i % 8);
        ++i;
    }
    auto *gridAction = new QWidgetAction(menu);
    gridAction->setDefaultWidget(grid);
    menu->addAction(gridAction);
    // The dialog starts at the current colour. A cancelled dialog returns an invalid colour, which
    // changes nothing.
    menu->addAction(tr("Other..."), this, [this] {
        const QColor colour = QColorDialog::getColor(m_color, this);
        if (colour.isValid())
            choose(colour);
    });
    setMenu(menu);
    setColor(Qt::black);
}

void ColorPickerButton::setColor(const QColor &color)
{
    m_color = color;
    QPixmap pixmap(iconSize());
    pixmap.fill(color);
    setIcon(pixmap);
}

void ColorPickerButton::choose(const QColor &color)
{
    setColor(color);
    emit colorChosen(color);
}

ShortcutEdit::ShortcutEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setReadOnly(true); // typing goes to keyPressEvent, never into the text
    setKey(QKeyCombination(Qt::AltModifier, Qt::Key_A));
}

void ShortcutEdit::setKey(QKeyCombination key)
{
    m_key = key;
    setText(isKey(key) ? KeyBindings::keyText(key) : QString());
}

QKeyCombination ShortcutEdit::fromPress(int key, Qt::KeyboardModifiers modifiers)
{
    // A lone modifier or an unknown key gives the empty combination, which isKey rejects, so the
    // field keeps its previous key.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
        key == Qt::Key_Meta || key == Qt::Key_AltGr || key == 0 || key == Qt::Key_unknown)
        return QKeyCombination::fromCombined(0);
    // Meta is dropped. With neither Ctrl nor Alt pressed, Alt is added, so Shift+F becomes
    // Alt+Shift+F and a plain F becomes Alt+F.
    modifiers &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        modifiers |= Qt::AltModifier;
    return QKeyCombination(modifiers, Qt::Key(key));
}

void ShortcutEdit::keyPressEvent(QKeyEvent *event)
{
    const QKeyCombination key = fromPress(event->key(), event->modifiers());
    if (isKey(key))
        setKey(key);
    // Accepted even when the press is ignored, so it does not propagate to the parent widget.
    event->accept();
}
