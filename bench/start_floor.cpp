// The floor for the manager's start: a minimal Qt program that shows a
// small window with a title, as the manager shows its icon on a desktop
// without a notification area. It runs until it is killed.
//
//   bench_start_floor
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Start floor");
  window.resize(32, 32);
  window.show();
  return app.exec();
}
