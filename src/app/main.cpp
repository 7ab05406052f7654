// Quarnetix: an editor for files on FTP, SFTP and FTPS servers.

#include "app/startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    StartUp::initApplication();
    return StartUp::exec(QApplication::arguments());
}
