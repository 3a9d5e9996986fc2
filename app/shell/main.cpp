#include "coordinator/KestrowSystem.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Quenvar");
    QApplication::setApplicationName("Kestrow");

    kestrow::SystemSettings settings;
    settings.dataFolder = kestrow::SystemSettings::programDataFolder();
    kestrow::KestrowSystem system(std::move(settings));

    QMainWindow window;
    window.setWindowTitle("Kestrow");
    window.resize(1024, 768);
    window.show();
    return application.exec();
}
