#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Quenvar");
    QApplication::setApplicationName("Kestrow");

    QMainWindow window;
    window.setWindowTitle("Kestrow");
    window.resize(1024, 768);
    window.show();
    return application.exec();
}
