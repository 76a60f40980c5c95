// The floor of a Qt Widgets program's start: an application object and one window with a
// button, shown, built and linked as the suite's programs are.
#include <QApplication>
#include <QPushButton>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QPushButton w("确定");
  w.resize(320, 200);
  w.show();
  return app.exec();
}
