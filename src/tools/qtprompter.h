#pragma once
// QtPrompter: the Prompter that asks the real user with Qt's message boxes, file dialogs
// and TmyDialog. Dialogs are parented to the given window (or the active one).

#include "common/prompter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

class QtPrompter : public Prompter
{
    Q_DECLARE_TR_FUNCTIONS(QtPrompter)
public:
    explicit QtPrompter(QWidget *parent = nullptr);

    void setParentWidget(QWidget *parent) { m_parent = parent; }

    Button message(Icon icon, const QString &title, const QString &text, Buttons buttons,
                   Button defaultButton = NoButton) override;
    std::optional<QString> input(const QString &caption, const QString &prompt,
                                 const QString &initial = QString(),
                                 bool password = false) override;
    int choice(Icon icon, const QString &title, const QString &text, const QStringList &buttons,
               int escapeIndex) override;
    QStringList openFiles(const FileRequest &request) override;
    QString saveFile(const FileRequest &request) override;
    QString folder(const QString &caption, const QString &directory) override;
    Trust trustPeer(const QString &title, const QString &text, const QString &details,
                    bool allowAlways) override;

    // The button Escape stands for: Cancel when offered, else No, else the default.
    static Button escapeButton(Buttons buttons, Button defaultButton);
    // The default actually used: the given one when offered, else the first offered in
    // the usual reading order (Yes, Yes to All, No, No to All, OK, Abort, Retry, Ignore, Cancel).
    static Button effectiveDefault(Buttons buttons, Button defaultButton);

private:
    QWidget *parentWidget() const;

    QPointer<QWidget> m_parent;
};
