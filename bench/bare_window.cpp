// A bare Qt window that does nothing: the yardstick for the panel's start-up time and memory.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("fenetre-nue"));
    window.setGeometry(115, 28, 601, 530);
    window.show();
    return QApplication::exec();
}
