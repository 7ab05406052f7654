#pragma once
// StartUp: the program's composition root. It reads the version, shows the splash while
// the windows are created and owns what lives for the whole run. main() and tests build
// the program through it.

#include "common/tempfolder.h"
#include "tools/rsfileversion.h"

#include <memory>
#include <QString>

class TMainForm;

class StartUp
{
public:
    StartUp();
    ~StartUp();
    StartUp(const StartUp &) = delete;
    StartUp &operator=(const StartUp &) = delete;

    // Names the application; call once, right after the QApplication exists.
    static void initApplication();

    // Reads the version from `programFile` (the running executable when empty), creates
    // the windows behind the splash, frees the splash and shows the main window.
    // Returns false when the program cannot run (no private temporary folder).
    bool run(const QString &programFile = QString());

    const TrsFileVersion &version() const { return m_version; }
    const TempFolder &tempFolder() const { return m_tempFolder; }
    TMainForm *mainForm() const { return m_mainForm.get(); }

private:
    // One record for the whole run; the windows keep references to it.
    TrsFileVersion m_version;
    // Working copies and lock templates live here, private to this user and this run.
    TempFolder m_tempFolder;
    std::unique_ptr<TMainForm> m_mainForm;
};
