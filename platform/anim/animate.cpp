/*
 * Plays a decoded AVI clip in a widget. Open loads every frame at once through ReadAviFile. The
 * timer's timeout advances index_ through Step, and paintEvent draws the frame at index_, centred
 * in the widget.
 */
#include "animate.h"

#include <QPainter>

namespace anim {

Animate::Animate(QWidget* parent) : QWidget(parent) {
  connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
}

bool Animate::Open(const QString& path, QString* error) {
  // Clearing first means a failed open leaves the control empty rather than still showing the old
  // clip.
  Close();
  AviClip clip;
  if (!ReadAviFile(path, &clip, error)) return false;
  clip_ = std::move(clip);
  fileName_ = path;
  // Milliseconds from the clip's microseconds, at least 1: a frame of 66666 µs gives a 66 ms
  // interval.
  timer_.setInterval(std::max(1, clip_.frameMicros / 1000));
  update();
  return true;
}

void Animate::Close() {
  timer_.stop();
  clip_ = AviClip();
  fileName_.clear();
  index_ = 0;
  update();
}

bool Animate::SetActive(bool on) {
  if (!on) {
    timer_.stop();
    return true;
  }
  if (!IsOpen()) return false;
  if (!timer_.isActive()) timer_.start();
  return true;
}

void Animate::Stop() {
  timer_.stop();
  index_ = 0;
  update();
}

QImage Animate::CurrentFrame() const {
  return IsOpen() ? clip_.frames[size_t(index_)] : QImage();
}

void Animate::Step() {
  if (!IsOpen()) return;
  index_ = (index_ + 1) % FrameCount();
  update();
}

QSize Animate::sizeHint() const {
  return IsOpen() ? QSize(clip_.width, clip_.height) : QSize(80, 40);
}

void Animate::paintEvent(QPaintEvent*) {
  if (!IsOpen()) return;
  QPainter p(this);
  const QImage& img = clip_.frames[size_t(index_)];
  p.drawImage((width() - img.width()) / 2, (height() - img.height()) / 2, img);
}

}  // namespace anim
