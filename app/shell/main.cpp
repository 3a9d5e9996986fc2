#include "coordinator/KestrowSystem.h"
#include "peer/PeerLinkOnDnsSd.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Quenvar");
    QApplication::setApplicationName("Kestrow");

    kestrow::SystemSettings settings;
    settings.dataFolder = kestrow::SystemSettings::programDataFolder();
    settings.makePeerLink = kestrow::peerLinkOnDnsSd();
    kestrow::KestrowSystem system(std::move(settings));

    QMainWindow window;
    window.setWindowTitle("Kestrow");
    window.resize(1024, 768);
    window.show();
    return application.exec();
}
