#pragma once
// ScriptedDialogRunner: the test side of DialogRunner. Each expected dialog is named by its
// objectName (or class name) and comes with a handler that works on it while it is shown,
// as a user would: fills its fields and clicks OK, Cancel or another button. Handlers run
// synchronously inside exec(), so a test never polls for a modal window.
//
//     dialogs.expect("TOptionDlg", [&](QDialog &d) { options->timeOutEdit()->setText("45");
//                                                     d.accept(); });
//     program.action("dxOptions")->trigger();
//     QVERIFY2(dialogs.verifyDone(), dialogs.failures());

#include "common/dialogrunner.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ScriptedDialogRunner : public DialogRunner
{
public:
    using Handler = std::function<void(QDialog &)>;

    // The next dialog shown must be `name` (its objectName, or its class name when it has
    // none); `handler` acts on it. A dialog the handler leaves open is rejected (Escape).
    void expect(const QString &name, Handler handler);

    int exec(QDialog &dialog) override;

    // Every expected dialog was shown and nothing unexpected was.
    bool verifyDone() const;
    const char *failures() const;
    // The names of the dialogs shown so far, in order.
    const QStringList &shown() const { return m_shown; }

private:
    struct Expected
    {
        QString name;
        Handler handler;
    };
    QList<Expected> m_expected;
    QStringList m_shown;
    QStringList m_failures;
    mutable QByteArray m_failureText;
};
