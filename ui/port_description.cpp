/*
 * Builds the six port-button tooltips and the backend line of the About box for one backend. On
 * the bench and with direct access, each text names the port's register base, taken from com_ports
 * or lpt_ports and written in hex. With the kernel's drivers, it names the device path passed in.
 * The loop fills the per-port texts; a second switch after it picks the engine line.
 */
#include "port_description.hpp"

#include <QFile>

#include "port_map.hpp"

namespace panneau::ui {

namespace {

// Narrows the base to 16 bits before handing it to hex_address.
QString address(const ClassicPort& port) {
    return QString::fromStdString(hex_address(static_cast<std::uint16_t>(port.base)));
}

}  // namespace

PortDescription describe_ports(Backend ports, const std::array<std::string, 3>& com,
                               const std::array<std::string, 3>& lpt) {
    PortDescription d;
    // The array sizes fix three passes. The same i picks com_ports[i], lpt_ports[i] and the i-th
    // path. n is the 1-based number shown to the user: for i = 1 on the bench, COM2 gets "COM2
    // simulé, à l'adresse …".
    for (std::size_t i = 0; i < d.com.size(); ++i) {
        const QString n = QString::number(i + 1);
        switch (ports) {
            case Backend::bench:
                d.com[i] = QStringLiteral(
                               "COM%1 simulé, à l'adresse %2, avec son bouchon de "
                               "rebouclage")
                               .arg(n, address(com_ports[i]));
                d.lpt[i] = QStringLiteral(
                               "LPT%1 simulé, à l'adresse %2, avec son bouchon de "
                               "rebouclage")
                               .arg(n, address(lpt_ports[i]));
                break;
            case Backend::io:
                d.com[i] = QStringLiteral("Registres de COM%1 à l'adresse %2, en accès direct")
                               .arg(n, address(com_ports[i]));
                d.lpt[i] = QStringLiteral("Registres de LPT%1 à l'adresse %2, en accès direct")
                               .arg(n, address(lpt_ports[i]));
                break;
            case Backend::kernel:
                // decodeName turns the path's bytes from the file-name encoding into a QString.
                // With the default empty arrays, the text is "Port série " followed by nothing.
                d.com[i] = QStringLiteral("Port série %1").arg(QFile::decodeName(com[i].c_str()));
                d.lpt[i] =
                    QStringLiteral("Port parallèle %1").arg(QFile::decodeName(lpt[i].c_str()));
                break;
        }
    }
    switch (ports) {
        case Backend::bench:
            d.engine = QStringLiteral("Ports : banc simulé, aucun port réel n'est touché");
            break;
        case Backend::io:
            d.engine = QStringLiteral(
                "Ports : registres des ports réels en accès direct (ioperm, sinon /dev/port)");
            break;
        case Backend::kernel:
            d.engine = QStringLiteral("Ports : pilotes série (tty) et parallèle (ppdev) du noyau");
            break;
    }
    return d;
}

}  // namespace panneau::ui
