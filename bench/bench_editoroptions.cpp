// Applying changed editor options to 50 open documents (OK of the Editor Options dialog):
// each a 2,000-line PHP page with its own highlighter. Best of three runs.

#include "common/prompter.h"
#include "common/registry.h"
#include "documents/highlighters.h"
#include "editoroptions/editoroptions.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Answers Ok to every message, no text to every input, no paths to file and folder requests, and
// refuses every peer, so nothing in the options code can wait for a user.
class SilentPrompter : public Prompter
{
public:
    Button message(Icon, const QString &, const QString &, Buttons, Button) override { return Ok; }
    std::optional<QString> input(const QString &, const QString &, const QString &, bool) override
    {
        return std::nullopt;
    }
    QStringList openFiles(const FileRequest &) override { return {}; }
    QString saveFile(const FileRequest &) override { return {}; }
    QString folder(const QString &, const QString &) override { return {}; }
    Trust trustPeer(const QString &, const QString &, const QString &, bool) override
    {
        return Trust::Refuse;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Registry registry(dir.filePath(QStringLiteral("bench.conf")));
    SilentPrompter prompter;
    TEditorOptions options(registry, prompter);

    QString page;
    // 2,000 numbered lines of HTML with embedded PHP, one page shared by all 50 editors.
    for (int i = 0; i < 2000; ++i)
        page += QStringLiteral("<p class=\"row\"><?php echo $rows[%1] . 'text'; // line ?></p>\n")
                    .arg(i);
    std::vector<std::unique_ptr<QsciScintilla>> editors;
    const HighlighterInfo *php = Highlighters::byName(QStringLiteral("SynMulti"));
    for (int i = 0; i < 50; ++i) {
        auto editor = std::make_unique<QsciScintilla>();
        editor->setUtf8(true);
        // Each editor gets its own highlighter object from the "SynMulti" entry.
        editor->setLexer(php->create(editor.get()));
        editor->setText(page);
        editor->resize(900, 700);
        // Each editor starts with the current options, so every timed OK changes settings that
        // were already applied.
        options.ApplyToEditor(editor.get());
        editors.push_back(std::move(editor));
    }
    // Only the first editor is shown, so the processEvents after OK repaints one document.
    editors.front()->show();
    // OkClick reaches the 50 editors through this hook, which hands out raw pointers that the
    // vector keeps owning.
    options.hooks().documentEditors = [&editors] {
        QList<QsciScintilla *> list;
        for (const auto &e : editors)
            list << e.get();
        return list;
    };
    options.hooks().highlighterOf = [](QsciScintilla *) { return QStringLiteral("SynMulti"); };

    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        // Word wrap is on in runs 0 and 2 and off in run 1; tab width goes 3, 4, 5 and font size
        // 11, 12, 13, so each run has changes to apply.
        options.WordWrap->setChecked(run % 2 == 0);
        options.TabWidth->setText(QString::number(3 + run));
        options.FontSize->setValue(11 + run);
        // ApplyFont runs before the timer starts, so only OkClick and the repaint are timed.
        options.ApplyFont();
        QElapsedTimer timer;
        timer.start();
        options.OkClick();
        QCoreApplication::processEvents(); // the shown document repaints
        // Keeps the fastest of the three runs, in seconds.
        best = qMin(best, timer.nsecsElapsed() / 1e9);
    }
    std::printf("%-44s %8.3f s  target <= 0.5 s  %s\n", "Apply options to 50 open documents", best,
                best <= 0.5 ? "met" : "MISSED");
    return 0;
}
