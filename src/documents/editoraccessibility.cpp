#include "documents/editoraccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <QPointer>
#include <Qsci/qsciscintillabase.h>

namespace EditorAccessibility {
namespace {

// Stands in for QScintilla's accessible while nobody listens: QScintilla computes the caret's
// character offset on every update for any editor that has its own accessible.
class Placeholder : public QAccessibleWidget
{
public:
    explicit Placeholder(QWidget *editor)
        : QAccessibleWidget(editor, QAccessible::EditableText)
    {}
};

bool s_active = false;

QList<QPointer<QsciScintillaBase>> &editors()
{
    static QList<QPointer<QsciScintillaBase>> list;
    return list;
}

bool attached(const QObject *object)
{
    for (const QPointer<QsciScintillaBase> &editor : editors())
        if (editor == object)
            return true;
    return false;
}

// Text insertions and deletions reach QScintilla's accessibility code only through the
// notification of the change itself. Scintilla passes a notification on when any of its bits is
// in the mask, so the bits that describe how the change came about go too; the notifications
// before a change, fold and marker changes keep bits of their own.
constexpr long TextChanges =
    QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT |
    QsciScintillaBase::SC_PERFORMED_USER | QsciScintillaBase::SC_PERFORMED_UNDO |
    QsciScintillaBase::SC_PERFORMED_REDO | QsciScintillaBase::SC_MULTISTEPUNDOREDO |
    QsciScintillaBase::SC_LASTSTEPINUNDOREDO | QsciScintillaBase::SC_MULTILINEUNDOREDO |
    QsciScintillaBase::SC_STARTACTION;

void apply(QsciScintillaBase *editor, bool active)
{
    const long all = QsciScintillaBase::SC_MODEVENTMASKALL;
    editor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK,
                          static_cast<unsigned long>(active ? all : all & ~TextChanges));
    if (!active)
        return;
    // Drop the placeholder so the next query builds QScintilla's own accessible.
    QAccessibleInterface *current = QAccessible::queryAccessibleInterface(editor);
    if (dynamic_cast<Placeholder *>(current))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
}

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (s_active || !attached(object))
        return nullptr; // QScintilla's factory (or Qt's) answers
    return new Placeholder(static_cast<QWidget *>(object));
}

class Observer : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override { assistiveTechnologyChanged(active); }
};

} // namespace

void attach(QsciScintillaBase *editor)
{
    static bool installed = false;
    if (!installed) {
        // Factories installed later are asked first; QScintilla installs its own when the
        // first editor is built, so this one comes after it.
        static Observer observer;
        QAccessible::installFactory(factory);
        QAccessible::installActivationObserver(&observer);
        s_active = QAccessible::isActive();
        installed = true;
    }
    editors().removeAll(nullptr);
    if (attached(editor))
        return;
    editors().append(editor);
    apply(editor, s_active);
    if (!s_active) {
        // The editor was usually shown already, which cached QScintilla's accessible.
        QAccessibleInterface *current = QAccessible::queryAccessibleInterface(editor);
        if (current && !dynamic_cast<Placeholder *>(current))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
    }
}

void assistiveTechnologyChanged(bool active)
{
    s_active = active;
    editors().removeAll(nullptr);
    for (const QPointer<QsciScintillaBase> &editor : editors())
        apply(editor, active);
}

} // namespace EditorAccessibility
