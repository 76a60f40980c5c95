/*
 * Reads the CLIPBOARD selection over a fresh X connection, using a hidden input-only window as the
 * requestor. The owner is asked to convert the text to UTF8_STRING, then STRING, into one property
 * of that window, and the answer is awaited by polling the connection's descriptor. Await filters
 * events by a predicate against a deadline, and TakeProperty pulls and deletes the property under
 * the cap. For an INCR answer, each deletion lets the owner post the next piece. Display owns the
 * connection and the window, so every early return releases them.
 */
#include "clipboard_text.h"

#include <QGuiApplication>

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ui {
namespace {

using Clock = std::chrono::steady_clock;

// Replies and events from xcb are allocated by the library and freed by the caller; this owner
// frees them with std::free on every return path.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Own(T* r) {
  return Reply<T>(r, &std::free);
}

// A display connection with one unmapped window that receives the selection.
struct Display {
  xcb_connection_t* c = nullptr;
  xcb_window_t window = 0;
  // Destroys the window, flushes so that request reaches the server, then disconnects.
  ~Display() {
    if (!c) return;
    if (window) xcb_destroy_window(c, window);
    xcb_flush(c);
    xcb_disconnect(c);
  }
};

// Interns with only_if_exists 0, so the server creates the atom if it lacks it; a failed reply
// yields XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto r = Own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The next event that `wanted` takes, waiting until the deadline; null when none came.
template <typename Wanted>
Reply<xcb_generic_event_t> Await(xcb_connection_t* c, Clock::time_point deadline, Wanted wanted) {
  // Drains every queued event first, dropping the ones wanted rejects, and only then sleeps. Each
  // poll waits at most one second so the deadline is rechecked, and a broken connection ends the
  // wait at once.
  for (;;) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      auto event = Own(e);
      if (wanted(event.get())) return event;
    }
    if (xcb_connection_has_error(c)) return Own<xcb_generic_event_t>(nullptr);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Own<xcb_generic_event_t>(nullptr);
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
  }
}

enum class Took { Ok, TooLarge, Failed };

// Reads the window's property whole and deletes it; nothing is fetched that would take the
// text (of `had` bytes so far) over the cap.
Took TakeProperty(const Display& d, xcb_atom_t prop, size_t had, size_t cap, std::string* value, xcb_atom_t* type) {
  // A zero-length read fetches no data but reports the whole size in bytes_after.
  auto head = Own(xcb_get_property_reply(
      d.c, xcb_get_property(d.c, 0, d.window, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
  if (!head) return Took::Failed;
  *type = head->type;
  const size_t size = head->bytes_after;
  // Written as had > cap - size so that had + size cannot overflow: with cap 100, had 60 and size
  // 50, 60 > 50 gives TooLarge. The property is deleted even then.
  if (size > cap || had > cap - size) {
    xcb_delete_property(d.c, d.window, prop);
    xcb_flush(d.c);
    return Took::TooLarge;
  }
  // This read deletes the property as it reads it (delete 1) and asks for the size in 32-bit units
  // rounded up: 10 bytes give (10+3)/4 = 3. The flush sends the deletion, which in the incremental
  // transfer lets the owner post its next piece.
  auto r = Own(xcb_get_property_reply(
      d.c, xcb_get_property(d.c, 1, d.window, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, static_cast<uint32_t>((size + 3) / 4)),
      nullptr));
  if (!r) return Took::Failed;
  xcb_flush(d.c);
  value->assign(static_cast<const char*>(xcb_get_property_value(r.get())),
                static_cast<size_t>(xcb_get_property_value_length(r.get())));
  return Took::Ok;
}

std::string Latin1ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Each byte of 0x80 and above is one code point and becomes two UTF-8 bytes: 0xE9 gives
      // 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

bool ClipboardOnX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

ClipboardRead ReadXClipboardText(std::string* utf8, int waitMs, size_t cap) {
  utf8->clear();
  Display d;
  int screenNumber = 0;
  d.c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(d.c)) return ClipboardRead::NoAnswer;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(d.c));
  // Walks to the screen the connection named, stopping at the last one when that number is out of
  // range.
  for (int i = 0; i < screenNumber && screens.rem > 1; ++i) xcb_screen_next(&screens);
  if (!screens.data) return ClipboardRead::NoAnswer;
  d.window = xcb_generate_id(d.c);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // The window is 1x1 and never mapped; its property-change mask is what delivers the notices of
  // the incremental transfer.
  xcb_create_window(d.c, XCB_COPY_FROM_PARENT, d.window, screens.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  const xcb_atom_t clipboard = Atom(d.c, "CLIPBOARD"), utf8String = Atom(d.c, "UTF8_STRING"),
                   incr = Atom(d.c, "INCR"), prop = Atom(d.c, "SUITE_CLIPBOARD_TEXT");
  auto owner = Own(xcb_get_selection_owner_reply(d.c, xcb_get_selection_owner(d.c, clipboard), nullptr));
  if (!owner) return ClipboardRead::NoAnswer;
  if (owner->owner == XCB_WINDOW_NONE) return ClipboardRead::NoText;

  const auto wait = std::chrono::milliseconds(waitMs);
  // Each wait lasts at most waitMs, and all waits share one deadline: with waitMs 500, a step
  // waits up to 500 ms and the whole read stops after 6 s.
  const Clock::time_point end = Clock::now() + 12 * wait;
  auto step = [&] { return std::min(Clock::now() + wait, end); };
  for (const xcb_atom_t target : {utf8String, static_cast<xcb_atom_t>(XCB_ATOM_STRING)}) {
    xcb_convert_selection(d.c, d.window, clipboard, target, prop, XCB_CURRENT_TIME);
    xcb_flush(d.c);
    auto answer = Await(d.c, step(), [&](xcb_generic_event_t* e) {
      // The mask drops the bit that marks events sent by another client, since the owner's
      // SelectionNotify arrives that way.
      if ((e->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
      const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
      return n->requestor == d.window && n->selection == clipboard;
    });
    if (!answer) return ClipboardRead::NoAnswer;
    // A property of None means the owner refused this target, so the next one, STRING, is tried.
    if (reinterpret_cast<xcb_selection_notify_event_t*>(answer.get())->property == XCB_ATOM_NONE) continue;

    std::string text, piece;
    xcb_atom_t type = XCB_ATOM_NONE;
    Took took = TakeProperty(d, prop, 0, cap, &text, &type);
    // TakeProperty has already deleted the INCR property, which starts the transfer; its content
    // is dropped.
    if (took == Took::Ok && type == incr) {
      // The incremental transfer: the owner puts each piece into the property once it has
      // been deleted, and an empty one at the end.
      text.clear();
      for (;;) {
        auto more = Await(d.c, step(), [&](xcb_generic_event_t* e) {
          if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
          const auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
          return n->window == d.window && n->atom == prop && n->state == XCB_PROPERTY_NEW_VALUE;
        });
        if (!more) return ClipboardRead::NoAnswer;
        // had is the length of the text gathered so far, so the cap covers the sum of all pieces.
        took = TakeProperty(d, prop, text.size(), cap, &piece, &type);
        if (took != Took::Ok || piece.empty()) break;
        text += piece;
      }
    }
    if (took == Took::TooLarge) return ClipboardRead::TooLarge;
    if (took == Took::Failed) return ClipboardRead::NoAnswer;
    *utf8 = target == utf8String ? std::move(text) : Latin1ToUtf8(text);
    return ClipboardRead::Text;
  }
  // Both targets were refused.
  return ClipboardRead::NoText;
}

}  // namespace ui
