// bench_startup's baseline: a bare Qt window showing one picture, linked against Qt Widgets
// alone. Reports its start ("main", "app"), the window made with its picture ("window")
// and its first paint ("painted").
//
//   startup_bare_window PICTURE
#include "startup_child.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>

using namespace startupchild;

int main(int argc, char *argv[])
{
    report("main");
    if (argc != 2)
        return 2;
    QApplication app(argc, argv);
    report("app");
    QLabel window;
    window.setPixmap(QPixmap(QString::fromLocal8Bit(argv[1])));
    // As many reports before the paint as the monitor makes: each reads /proc.
    report("window");
    PaintWatch watch(&window, [] {
        report("painted");
        QCoreApplication::exit(0);
        return true;
    });
    window.show();
    return QApplication::exec();
}
