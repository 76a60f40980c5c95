#pragma once
// Query waiting window "查询中，请稍候......": non-modal, with its animation, shown while
// a record query waits for its timer and the service.
#include <QDialog>

#include "animate.h"

class TForm21 : public QDialog {
 public:
  explicit TForm21(QWidget* parent = nullptr);

  anim::Animate* Animate1 = nullptr;  // 252 x 80

  void FormCreate();
  // Loads "picture/cxz.avi" and starts it; a clip that cannot be read is ignored.
  void FormShow();

  // Shows the window (animation running), non-modal.
  void ShowWaiting();
  // Stops and rewinds the animation, deactivates it, hides the window.
  void CloseWaiting();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
};
