/*
 * Builds listing entries for the tests and wires a RemoteBrowser to a test server the way the main
 * window does. The Harness constructor connects the client's OnDone to the OperationDispatcher and
 * counts each completion, and run() waits on that count; every navigation or open in the tests
 * waits for the server this way. Calls go start(), then connect(), then run() or go() for each
 * step. captions(), row() and select() work on the browser's model and view, while signals the
 * browser sends outward are recorded in opened, downloads and intents.
 */
#include "remotetestkit.h"

#include "common/hg.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace RemoteTestKit {

DirItem fileItem(const QString &name, qint64 size)
{
    DirItem item;
    item.name = name;
    // rawName holds the UTF-8 bytes of the name, so entries built here carry the same name in both
    // fields.
    item.rawName = name.toUtf8();
    item.type = DirItem::File;
    item.size = size;
    item.permissions = QStringLiteral("-rw-r--r--");
    return item;
}

DirItem folderItem(const QString &name, const QString &permissions)
{
    // Built from fileItem so rawName follows the name; only the type, size and mode string change.
    DirItem item = fileItem(name, 4096);
    item.type = DirItem::Folder;
    item.permissions = permissions;
    return item;
}

DirItem linkItem(const QString &name, const QString &target)
{
    DirItem item = fileItem(name, 7);
    item.type = DirItem::Link;
    item.permissions = QStringLiteral("lrwxrwxrwx");
    item.linkTarget = target;
    return item;
}

QStringList DefaultBinaryExtensions()
{
    QStringList list;
    SplitExtensionList(QStringLiteral("EXE ZIP DMP RAR TAR ARJ LZH DLL MP3 JAR GIF JPG PNG CLASS "
                                      "ICO MDB PDF GZ SWF TIF BIN PPT"),
                       &list);
    return list;
}

// The Harness goes to the dispatcher twice, as connection frame and as settings. The header
// declares dispatcher after every member it takes, so all of them already exist here.
Harness::Harness(FtpTestKit::Kind kind, FtpTestServer::Options options)
    : server(kind, options)
    , box(new QComboBox)
    , view(new QTreeView)
    , dispatcher(client, state, log, *this, *this, followUps, prompter)
{
    log.setView(&logView);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    layout->addWidget(view);
    window.resize(500, 400);
    // The browser is made in the body because it needs box and view, which the layout has by now
    // placed in the window that owns them.
    browser = std::make_unique<RemoteBrowser>(client, state, log, prompter, settings, box, view);
    followUps.setRemoteBrowsing(browser.get());
    prompter.setTitle(QStringLiteral("Quarnetix 1.0"));
    // The dispatcher handles each completion before m_done grows. So when run() sees the count
    // rise, that operation's follow-ups have already run.
    QObject::connect(&client, &FtpClient::OnDone, &client, [this](int code, const QString &text) {
        dispatcher.OnDone(code, text);
        ++m_done;
    });
    QObject::connect(browser.get(), &RemoteBrowser::openDocument, browser.get(),
                     [this](const QString &folder, const QString &name, bool remote) {
                         opened.append({folder, name, remote});
                     });
    QObject::connect(browser.get(), &RemoteBrowser::downloadRequested, browser.get(),
                     [this] { ++downloads; });
    const QList<std::pair<void (RemoteBrowser::*)(), QString>> intentSignals{
        {&RemoteBrowser::deleteRequested, QStringLiteral("delete")},
        {&RemoteBrowser::renameRequested, QStringLiteral("rename")},
        {&RemoteBrowser::propertiesRequested, QStringLiteral("properties")},
        {&RemoteBrowser::makeDirRequested, QStringLiteral("makedir")},
    };
    for (const auto &[signal, name] : intentSignals) {
        // Before C++20 a lambda cannot capture a structured binding, so the name is copied into a
        // plain variable that each lambda holds by value.
        const QString word = name;
        QObject::connect(browser.get(), signal, browser.get(),
                         [this, word] { intents.append(word); });
    }
}

Harness::~Harness()
{
    // The browser is destroyed here, ahead of the dispatcher and follow-ups declared after it.
    // followUps stops pointing at it first.
    followUps.setRemoteBrowsing(nullptr);
    browser.reset();
}

bool Harness::start(QString *error, bool *skip)
{
    if (!server.start(error, skip))
        return false;
    // The client is configured only once the server runs; on failure, error and skip come from the
    // server.
    server.configure(client);
    return true;
}

bool Harness::connect()
{
    QSignalSpy connected(&client, &FtpClient::OnConnected);
    client.Connect();
    // Waits up to 60 s; the login counts only when OnConnected's first argument is 0.
    if (!connected.wait(60000) || connected.first().at(0).toInt() != 0)
        return false;
    state.Connected = true;
    m_root = client.RemotePath();
    state.LastListedDir = m_root;
    browser->ResetRemoteDirBox(m_root, {});
    window.show();
    return run([this] { browser->ListRemoteDirAt(m_root); });
}

bool Harness::run(const std::function<void()> &action)
{
    // If the action started nothing (not busy, no completion), this returns true at once, and a
    // completion delivered during the action also skips the loop. Otherwise, for example after a
    // CWD has made the state busy, it polls in 5 ms steps that process events until the count
    // rises or 60 s pass.
    const int before = m_done;
    action();
    if (!state.Busy() && m_done == before)
        return true;
    QElapsedTimer timer;
    timer.start();
    while (m_done == before && timer.elapsed() < 60000)
        QTest::qWait(5);
    return m_done > before;
}

QString Harness::path(const QString &relative) const
{
    if (relative.isEmpty())
        return m_root;
    // Root "/" with "srv" gives "/srv", while root "/home/u" gives "/home/u/srv", so no slash is
    // doubled.
    return m_root == QLatin1String("/") ? m_root + relative : m_root + QLatin1Char('/') + relative;
}

QStringList Harness::captions() const
{
    QStringList list;
    // Rows come in the model's current sort order, ".." included.
    for (int r = 0; r < browser->model().rowCount(); ++r)
        list.append(browser->model().caption(r));
    return list;
}

int Harness::row(const QString &caption) const
{
    return browser->model().findCaption(caption, Qt::CaseSensitive);
}

void Harness::select(const QStringList &captions)
{
    // Clearing first leaves only the given captions selected, each as a whole row.
    view->selectionModel()->clearSelection();
    for (const QString &caption : captions) {
        view->selectionModel()->select(browser->model().index(row(caption), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

} // namespace RemoteTestKit
