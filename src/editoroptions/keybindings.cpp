/*
 * Maps QScintilla's editor commands to their identifiers, gathers the control's default keys,
 * converts Qt key combinations to Scintilla key codes, and reads and writes the stored binary form
 * of a binding list. Commands is the one table that every lookup walks, in its own order.
 * scintillaKey is the shared test of whether a key can be bound: it is used when defaults are
 * gathered, when a stored value is checked, when duplicates are found and when a list is put on an
 * editor. So two Qt combinations that give the same Scintilla code count as one key.
 */
#include "editoroptions/keybindings.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QKeySequence>

namespace KeyBindings {

namespace {

using Sci = QsciScintillaBase;

// One row of the command table: the QsciCommand value and its enumerator spelled as text.
struct CommandInfo
{
    int command;
    const char *name;
};

// Builds a row from an enumerator name, so the stored identifier is always the enumerator's own
// spelling and cannot drift from it.
#define C(name)                                                                                    \
    CommandInfo                                                                                    \
    {                                                                                              \
        int(QsciCommand::name), #name                                                              \
    }
// The order here is the order commands() returns and the order in which commandName and
// commandByName find their first match. A command added here becomes known to the name lookups and
// to stored values.
const CommandInfo Commands[] = {
    C(LineDown),
    C(LineDownExtend),
    C(LineDownRectExtend),
    C(LineScrollDown),
    C(LineUp),
    C(LineUpExtend),
    C(LineUpRectExtend),
    C(LineScrollUp),
    C(ScrollToStart),
    C(ScrollToEnd),
    C(VerticalCentreCaret),
    C(ParaDown),
    C(ParaDownExtend),
    C(ParaUp),
    C(ParaUpExtend),
    C(CharLeft),
    C(CharLeftExtend),
    C(CharLeftRectExtend),
    C(CharRight),
    C(CharRightExtend),
    C(CharRightRectExtend),
    C(WordLeft),
    C(WordLeftExtend),
    C(WordRight),
    C(WordRightExtend),
    C(WordLeftEnd),
    C(WordLeftEndExtend),
    C(WordRightEnd),
    C(WordRightEndExtend),
    C(WordPartLeft),
    C(WordPartLeftExtend),
    C(WordPartRight),
    C(WordPartRightExtend),
    C(Home),
    C(HomeExtend),
    C(HomeRectExtend),
    C(HomeDisplay),
    C(HomeDisplayExtend),
    C(HomeWrap),
    C(HomeWrapExtend),
    C(VCHome),
    C(VCHomeExtend),
    C(VCHomeRectExtend),
    C(VCHomeWrap),
    C(VCHomeWrapExtend),
    C(LineEnd),
    C(LineEndExtend),
    C(LineEndRectExtend),
    C(LineEndDisplay),
    C(LineEndDisplayExtend),
    C(LineEndWrap),
    C(LineEndWrapExtend),
    C(DocumentStart),
    C(DocumentStartExtend),
    C(DocumentEnd),
    C(DocumentEndExtend),
    C(PageUp),
    C(PageUpExtend),
    C(PageUpRectExtend),
    C(PageDown),
    C(PageDownExtend),
    C(PageDownRectExtend),
    C(StutteredPageUp),
    C(StutteredPageUpExtend),
    C(StutteredPageDown),
    C(StutteredPageDownExtend),
    C(Delete),
    C(DeleteBack),
    C(DeleteBackNotLine),
    C(DeleteWordLeft),
    C(DeleteWordRight),
    C(DeleteWordRightEnd),
    C(DeleteLineLeft),
    C(DeleteLineRight),
    C(LineDelete),
    C(LineCut),
    C(LineCopy),
    C(LineTranspose),
    C(LineDuplicate),
    C(SelectAll),
    C(MoveSelectedLinesUp),
    C(MoveSelectedLinesDown),
    C(SelectionDuplicate),
    C(SelectionLowerCase),
    C(SelectionUpperCase),
    C(SelectionCut),
    C(SelectionCopy),
    C(Paste),
    C(EditToggleOvertype),
    C(Newline),
    C(Formfeed),
    C(Tab),
    C(Backtab),
    C(Cancel),
    C(Undo),
    C(Redo),
    C(ZoomIn),
    C(ZoomOut),
    C(ReverseLines),
};
#undef C

// Header layout: 4 magic bytes, a 2-byte version and a 4-byte count make HeaderSize 10. Each
// record is two 4-byte numbers, so RecordSize is 8. A value with N records is exactly 10 + 8N
// bytes long.
constexpr char Magic[] = "QXKB";
constexpr quint16 Version = 1;
// Caps the count a stored value may declare; a header claiming more is refused before any record
// is read.
constexpr quint32 MaxBindings = 4096;
constexpr int HeaderSize = 10;
constexpr int RecordSize = 8;

} // namespace

const QList<int> &commands()
{
    // Built once, on the first call, from the table; every later call returns the same list.
    static const QList<int> list = [] {
        QList<int> all;
        for (const CommandInfo &info : Commands)
            all << info.command;
        return all;
    }();
    return list;
}

QString commandName(int command)
{
    // Linear search of the table. A code not in it comes back as its decimal digits, so 5 gives
    // "5".
    for (const CommandInfo &info : Commands)
        if (info.command == command)
            return QLatin1String(info.name);
    return QString::number(command);
}

int commandByName(const QString &name)
{
    // Exact, case-sensitive match against the enumerator spelling; callers treat the 0 below as no
    // command.
    for (const CommandInfo &info : Commands)
        if (name == QLatin1String(info.name))
            return info.command;
    return 0;
}

// The keys QScintilla gives its commands when an editor is made.
const QList<KeyBinding> &defaults()
{
    // Built once from a throwaway editor. Each standard command contributes its primary and
    // alternate key, skipping an unset key (0) and any key scintillaKey cannot map, so every
    // default is a key the editor can bind.
    static const QList<KeyBinding> list = [] {
        QsciScintilla editor;
        QList<KeyBinding> all;
        for (const QsciCommand *command : editor.standardCommands()->commands()) {
            for (const int key : {command->key(), command->alternateKey()})
                if (key && scintillaKey(QKeyCombination::fromCombined(key)))
                    all.append({int(command->command()), QKeyCombination::fromCombined(key)});
        }
        return all;
    }();
    return list;
}

// Writes the raw magic, then the version and count, then one command and one combined key per
// binding, all little-endian. Binding order is kept, so a list survives a round trip through
// fromStream unchanged.
QByteArray toStream(const QList<KeyBinding> &bindings)
{
    QByteArray stream;
    QDataStream out(&stream, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData(Magic, 4);
    out << Version << quint32(bindings.size());
    for (const KeyBinding &binding : bindings)
        out << quint32(binding.command) << quint32(binding.key.toCombined());
    return stream;
}

std::optional<QList<KeyBinding>> fromStream(const QByteArray &stream)
{
    // Size and magic are checked on the raw bytes before any number is read.
    if (stream.size() < HeaderSize || !stream.startsWith(QByteArrayView(Magic, 4)))
        return std::nullopt;
    QDataStream in(stream);
    in.setByteOrder(QDataStream::LittleEndian);
    in.skipRawData(4);
    quint16 version = 0;
    quint32 count = 0;
    in >> version >> count;
    // The length must match the declared count exactly: count 2 needs 10 + 2 × 8 = 26 bytes, so a
    // value of 25 or 27 bytes is refused. The count is widened to 64 bits before it is multiplied.
    if (version != Version || count > MaxBindings ||
        stream.size() != HeaderSize + qint64(count) * RecordSize)
        return std::nullopt;
    QList<KeyBinding> bindings;
    for (quint32 i = 0; i < count; ++i) {
        quint32 command = 0, key = 0;
        in >> command >> key;
        const KeyBinding binding{int(command), QKeyCombination::fromCombined(int(key))};
        // One bad record refuses the whole value: an unknown command, a key that scintillaKey maps
        // to 0, or a key whose Scintilla code an earlier record already uses.
        if (!commands().contains(binding.command) || !scintillaKey(binding.key) ||
            indexOfKey(bindings, binding.key) >= 0)
            return std::nullopt;
        bindings.append(binding);
    }
    // A stream read error also refuses the value.
    return in.status() == QDataStream::Ok ? std::optional(bindings) : std::nullopt;
}

int scintillaKey(QKeyCombination combination)
{
    // Qt modifiers become Scintilla's modifier flags, which are shifted into the upper 16 bits at
    // the end. For example, Ctrl+Z gives key 0x5a with SCMOD_CTRL, so the result is 0x5a |
    // (SCMOD_CTRL << 16).
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    int sciModifiers = 0;
    if (modifiers & Qt::ShiftModifier)
        sciModifiers |= Sci::SCMOD_SHIFT;
    if (modifiers & Qt::ControlModifier)
        sciModifiers |= Sci::SCMOD_CTRL;
    if (modifiers & Qt::AltModifier)
        sciModifiers |= Sci::SCMOD_ALT;
    if (modifiers & Qt::MetaModifier)
        sciModifiers |= Sci::SCMOD_META;
    const int key = combination.key();
    int sciKey = 0;
    // Printable ASCII above space passes through as its own code; every other key must be in the
    // table below, and a key missing from it yields 0 whatever its modifiers are.
    if (key > 0x20 && key < 0x7f) {
        sciKey = key;
    } else {
        // Tab and Backtab both map to SCK_TAB, and Return and Enter both map to SCK_RETURN, so
        // each pair counts as one key for indexOfKey and for the stream check. Space is listed
        // here because the range above starts after 0x20.
        static const QHash<int, int> special = {
            {Qt::Key_Down, Sci::SCK_DOWN},     {Qt::Key_Up, Sci::SCK_UP},
            {Qt::Key_Left, Sci::SCK_LEFT},     {Qt::Key_Right, Sci::SCK_RIGHT},
            {Qt::Key_Home, Sci::SCK_HOME},     {Qt::Key_End, Sci::SCK_END},
            {Qt::Key_PageUp, Sci::SCK_PRIOR},  {Qt::Key_PageDown, Sci::SCK_NEXT},
            {Qt::Key_Delete, Sci::SCK_DELETE}, {Qt::Key_Insert, Sci::SCK_INSERT},
            {Qt::Key_Escape, Sci::SCK_ESCAPE}, {Qt::Key_Backspace, Sci::SCK_BACK},
            {Qt::Key_Tab, Sci::SCK_TAB},       {Qt::Key_Backtab, Sci::SCK_TAB},
            {Qt::Key_Return, Sci::SCK_RETURN}, {Qt::Key_Enter, Sci::SCK_RETURN},
            {Qt::Key_Super_L, Sci::SCK_WIN},   {Qt::Key_Super_R, Sci::SCK_RWIN},
            {Qt::Key_Menu, Sci::SCK_MENU},     {Qt::Key_Space, ' '},
        };
        sciKey = special.value(key);
    }
    return sciKey ? sciKey | (sciModifiers << 16) : 0;
}

QString keyText(QKeyCombination key)
{
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

int indexOfKey(const QList<KeyBinding> &bindings, QKeyCombination key)
{
    // Compares Scintilla codes, not Qt combinations, so Enter finds a binding made with Return;
    // the first match wins.
    const int wanted = scintillaKey(key);
    for (int i = 0; i < bindings.size(); ++i)
        if (scintillaKey(bindings.at(i).key) == wanted)
            return i;
    return -1;
}

void apply(QsciScintilla &editor, const QList<KeyBinding> &bindings)
{
    // Clearing first means a command left out of the list loses its old keys, so the editor's key
    // map ends up holding only the list's bindings.
    editor.SendScintilla(Sci::SCI_CLEARALLCMDKEYS);
    for (const KeyBinding &binding : bindings)
        editor.SendScintilla(Sci::SCI_ASSIGNCMDKEY,
                             static_cast<unsigned long>(scintillaKey(binding.key)),
                             static_cast<long>(binding.command));
}

} // namespace KeyBindings
