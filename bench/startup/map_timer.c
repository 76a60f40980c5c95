/* Times a program from its start to the first window it maps on the X display: watches the
 * root window's children, starts the program, and prints the milliseconds until a window
 * (not an override-redirect one) maps, with that window's title, then ends the program. No
 * window manager must run on the display (windows then map as children of the root).
 *   map_timer PROGRAM [ARGS...]   prints e.g. "123.4<TAB>title"; exits 1 when nothing maps in 20 s */
#define _GNU_SOURCE
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: map_timer PROGRAM [ARGS...]\n");
    return 2;
  }
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "map_timer: no display\n");
    return 2;
  }
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_void_cookie_t ck = xcb_change_window_attributes_checked(c, s->root, XCB_CW_EVENT_MASK, &mask);
  if (xcb_request_check(c, ck)) {
    fprintf(stderr, "map_timer: cannot watch the root window\n");
    return 2;
  }
  xcb_flush(c);
  pid_t pid;
  const double start = Now();
  if (posix_spawnp(&pid, argv[1], NULL, NULL, argv + 1, environ) != 0) {
    fprintf(stderr, "map_timer: cannot start %s\n", argv[1]);
    return 2;
  }
  double mapped = -1;
  xcb_window_t window = 0;
  struct pollfd p = {xcb_get_file_descriptor(c), POLLIN, 0};
  while (mapped < 0 && Now() - start < 20000) {
    xcb_generic_event_t* e;
    while ((e = xcb_poll_for_event(c))) {
      if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && mapped < 0) {
        const xcb_map_notify_event_t* m = (const xcb_map_notify_event_t*)e;
        if (!m->override_redirect) {
          mapped = Now() - start;
          window = m->window;
        }
      }
      free(e);
    }
    if (mapped < 0) poll(&p, 1, 50);
  }
  char title[256] = "";
  if (mapped >= 0) {
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_NET_WM_NAME"), NULL);
    xcb_get_property_reply_t* r =
        a ? xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, a->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), NULL)
          : NULL;
    free(a);
    if (r) {
      int n = xcb_get_property_value_length(r);
      if (n > (int)sizeof title - 1) n = sizeof title - 1;
      memcpy(title, xcb_get_property_value(r), n);
      title[n] = 0;
      free(r);
    }
  }
  kill(pid, SIGTERM);
  for (int i = 0; i < 100 && waitpid(pid, NULL, WNOHANG) == 0; ++i) usleep(10000);
  if (waitpid(pid, NULL, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
  }
  xcb_disconnect(c);
  if (mapped < 0) return 1;
  printf("%.1f\t%s\n", mapped, title);
  return 0;
}
