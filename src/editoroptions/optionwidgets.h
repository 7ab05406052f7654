#pragma once
// Small controls of the Editor Options dialog: a colour picker button and the field that
// takes a shortcut key.

#include <QColor>
#include <QKeyCombination>
#include <QLineEdit>
#include <QToolButton>

// Shows its colour; a click offers a palette of colours and "Other..." (the colour dialog).
// System colours are not offered.
class ColorPickerButton : public QToolButton
{
    Q_OBJECT
public:
    explicit ColorPickerButton(QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    // Shows `color` without reporting it.
    void setColor(const QColor &color);
    // As if the user picked `color`: shows and reports it.
    void choose(const QColor &color);

signals:
    void colorChosen(const QColor &color);

private:
    QColor m_color;
};

// Takes one key with Ctrl and/or Alt; a key typed alone or with Shift alone gets Alt added.
class ShortcutEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit ShortcutEdit(QWidget *parent = nullptr);
    QKeyCombination key() const { return m_key; }
    // Whether a combination names a key (the empty one is fromCombined(0)).
    static bool isKey(QKeyCombination key) { return key.key() && key.key() != Qt::Key_unknown; }
    // A combination without a key clears the field.
    void setKey(QKeyCombination key);
    // The combination a key press gives (Alt added where needed); empty for a lone modifier.
    static QKeyCombination fromPress(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QKeyCombination m_key;
};
