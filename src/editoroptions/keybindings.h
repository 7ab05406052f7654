#pragma once
// Key bindings of the editor: a list of (command, key) pairs in binding order, the editor
// control's defaults, their stored binary form and how a list is put on an editor.
//
// The commands are QScintilla's (QsciCommand::Command, which are Scintilla message numbers);
// a key is a Qt key combination. An editor gets a list by clearing Scintilla's key map and
// assigning each binding, so a command may have any number of keys.
//
// Stored form (registry value `Shortcuts`), all numbers little-endian:
//   offset 0  4 bytes  "QXKB"
//   offset 4  2 bytes  version, 1
//   offset 6  4 bytes  count N (at most 4096)
//   offset 10 N records of 8 bytes: 4 bytes command, 4 bytes key (QKeyCombination::toCombined)
// A value that is not exactly this (other magic or version, wrong length, unknown command,
// key the editor cannot take, a key twice) is refused as a whole.

#include <QByteArray>
#include <QKeyCombination>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QsciScintilla;

struct KeyBinding
{
    int command = 0;
    QKeyCombination key;
    friend bool operator==(const KeyBinding &, const KeyBinding &) = default;
};

namespace KeyBindings {

// Every command of the editor control, in the control's order, by identifier ("LineDown").
const QList<int> &commands();
// The identifier of a command, or its code in decimal when it has none.
QString commandName(int command);
// The command of an identifier; 0 for none.
int commandByName(const QString &name);

// The editor control's default bindings.
const QList<KeyBinding> &defaults();

QByteArray toStream(const QList<KeyBinding> &bindings);
// The bindings of a stored value; nothing when the value is damaged or foreign.
std::optional<QList<KeyBinding>> fromStream(const QByteArray &stream);

// Scintilla's key code (key + modifiers << 16) for a Qt key combination; 0 when the editor
// cannot bind that key.
int scintillaKey(QKeyCombination key);
// How a key is shown ("Ctrl+Shift+Z").
QString keyText(QKeyCombination key);
// The position of the binding that uses `key` (as the editor sees it), or -1.
int indexOfKey(const QList<KeyBinding> &bindings, QKeyCombination key);

// Makes `bindings` the editor's whole key map.
void apply(QsciScintilla &editor, const QList<KeyBinding> &bindings);

} // namespace KeyBindings
