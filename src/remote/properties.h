#pragma once
// TPropDlg: the Properties dialog of remote entries. The page "General" shows the entry's
// details ("File Information:") and, once shown by the command, the "Permissions" group: a
// bold number and three boxes (Owner, Group, World) of Read, Write and Execute. A click on a
// box sets the changed flag; setting the boxes from a permission text does not.
//
// Created anew for each Properties command and run through the DialogRunner.

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QTabWidget;

class TPropDlg : public QDialog
{
    Q_OBJECT
public:
    enum Who { Owner = 0, Group = 1, World = 2 };
    enum Bit { Read = 0, Write = 1, Execute = 2 };

    explicit TPropDlg(QWidget *parent = nullptr);

    // The value labels of "File Information:".
    QLabel *nameValue() const { return m_name; }
    QLabel *sizeValue() const { return m_size; }
    QLabel *dateValue() const { return m_date; }
    QLabel *typeCaption() const { return m_typeCaption; }
    QLabel *typeValue() const { return m_type; }
    QLabel *ownerValue() const { return m_owner; }
    QLabel *groupValue() const { return m_group; }

    // The "Permissions" group, its number label and boxes.
    QGroupBox *permissionsGroup() const { return m_permissions; }
    QLabel *AttribNr() const { return m_number; }
    QGroupBox *whoBox(Who who) const { return m_whoBoxes[who]; }
    QCheckBox *box(Who who, Bit bit) const { return m_boxes[who][bit]; }
    QTabWidget *pages() const { return m_pages; }
    // Shows the note under the boxes ("ChangeNote") that a change of several entries or of a
    // folder's tree is made bit by bit on each entry.
    void ShowChangeNote();

    // Sets the type and the nine boxes from a permission text such as "drwxr-xr-x": the
    // first character names the type ("-", "d", "l"; others keep it), the next nine check a
    // box exactly when they are "r", "w" or "x" in their place. An empty text hides the
    // boxes, the number and the type and changes nothing else.
    void SetPermissionText(const QString &text);
    // The three digits of the boxes ("755").
    QString NumberText() const;
    // Shows the "Permissions" group and turns to the first page.
    void ShowPermissions();

    // A box was clicked since the dialog became active.
    bool Changed() const { return m_changed; }
    void ClearChanged() { m_changed = false; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void recompute();

    QTabWidget *m_pages;
    QLabel *m_name;
    QLabel *m_size;
    QLabel *m_date;
    QLabel *m_typeCaption;
    QLabel *m_type;
    QLabel *m_owner;
    QLabel *m_group;
    QGroupBox *m_permissions;
    QLabel *m_number;
    QLabel *m_changeNote;
    QGroupBox *m_whoBoxes[3] = {};
    QCheckBox *m_boxes[3][3] = {};
    bool m_changed = false;
};
