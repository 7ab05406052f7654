#pragma once
// TMainForm: the main window. It assembles the panels, menus and subsystem objects and
// wires them; the behaviour lives in those objects.

#include <QMainWindow>

class TrsFileVersion;

class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    // `version` is the run's version record; it must outlive the window.
    explicit TMainForm(const TrsFileVersion &version, QWidget *parent = nullptr);

    // "Quarnetix" + " " + the short version: the window caption and the application title.
    QString applicationTitle() const;

private:
    const TrsFileVersion &m_version;
};
