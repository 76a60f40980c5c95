#pragma once
// Notice window "系统公告" (placeholder until the notice check is built).
#include <QWidget>

class TForm17 : public QWidget {
 public:
  explicit TForm17(QWidget* parent = nullptr);
};
