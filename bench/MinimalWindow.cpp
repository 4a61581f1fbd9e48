// The reference of the start-up benchmark (StartupBench.cpp): a minimal Qt
// widget program that shows one window with a line of text.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("Velmora"));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
