#pragma once
// Animation control: plays an AVI clip in a loop on a timer, centred in the control.
#include <QTimer>
#include <QWidget>

#include "avi_reader.h"

namespace anim {

class Animate : public QWidget {
 public:
  explicit Animate(QWidget* parent = nullptr);

  // Loads a clip, stopped at frame 0. On failure the control is empty and *error says why.
  bool Open(const QString& path, QString* error = nullptr);
  void Close();
  bool IsOpen() const { return !clip_.frames.empty(); }
  const QString& FileName() const { return fileName_; }

  // Plays from the current frame, looping; false (and nothing plays) without a clip.
  bool SetActive(bool on);
  bool Active() const { return timer_.isActive(); }
  // Stops and goes back to frame 0.
  void Stop();

  int FrameCount() const { return int(clip_.frames.size()); }
  int FrameIndex() const { return index_; }
  int FrameInterval() const { return timer_.interval(); }
  QImage CurrentFrame() const;
  // One tick of the timer (tests).
  void Step();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  AviClip clip_;
  QString fileName_;
  int index_ = 0;
  QTimer timer_;
};

}  // namespace anim
