/* Watches the screen from a process start until the login screen's first contentful paint and prints three
 * figures, in milliseconds since the given CLOCK_MONOTONIC start (nanoseconds):
 *   mapped <ms>      a top-level window of at least 900x500 became viewable
 *   contentful <ms>  the page painted its content: the page's dark violet background at (bg_x, bg_y) and, in
 *                    column button_x, a run of at least 12 near-white rows (the "Continuar con Google" button)
 *   blank <n>        samples, taken every 16 ms between the two, in which (bg_x, bg_y) was pure white or black
 *                    (a blank frame the user would see as a flash)
 * usage: korvik_first_paint_probe <start_ns> <bg_x> <bg_y> <button_x> [timeout_ms]
 * Exit status 1 when the time limit passes first. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void rgb(unsigned long pixel, unsigned* r, unsigned* g, unsigned* b) {
  *r = (pixel >> 16) & 0xff;
  *g = (pixel >> 8) & 0xff;
  *b = pixel & 0xff;
}

/* The login page's background: dark, with blue above red and green. */
static int is_page_background(unsigned long pixel) {
  unsigned r, g, b;
  rgb(pixel, &r, &g, &b);
  return pixel != 0 && b > r && b > g && r < 0x60 && g < 0x60 && b < 0x80;
}

static int is_blank(unsigned long pixel) {
  unsigned r, g, b;
  rgb(pixel, &r, &g, &b);
  return (r > 0xf0 && g > 0xf0 && b > 0xf0) || (r < 0x08 && g < 0x08 && b < 0x08);
}

static int is_near_white(unsigned long pixel) {
  unsigned r, g, b;
  rgb(pixel, &r, &g, &b);
  return r > 0xf4 && g > 0xf4 && b > 0xf4;
}

static int big_window_mapped(Display* display, Window root) {
  Window parent, *children = NULL;
  Window root_return;
  unsigned count = 0;
  int found = 0;
  if (!XQueryTree(display, root, &root_return, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; i++) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        attributes.width >= 900 && attributes.height >= 500)
      found = 1;
  }
  if (children) XFree(children);
  return found;
}

static int button_painted(Display* display, Window root, int x, int height) {
  XImage* column = XGetImage(display, root, x, 0, 1, (unsigned)height, AllPlanes, ZPixmap);
  if (!column) return 0;
  int run = 0, best = 0;
  for (int y = 0; y < height; y++) {
    run = is_near_white(XGetPixel(column, 0, y)) ? run + 1 : 0;
    if (run > best) best = run;
  }
  XDestroyImage(column);
  /* A whole blank white window is not a button: the run must be short. */
  return best >= 12 && best <= 120;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "uso: %s <inicio_ns> <fondo_x> <fondo_y> <boton_x> [limite_ms]\n", argv[0]);
    return 2;
  }
  long long start = atoll(argv[1]);
  int bg_x = atoi(argv[2]), bg_y = atoi(argv[3]), button_x = atoi(argv[4]);
  long long limit_ms = argc > 5 ? atoll(argv[5]) : 30000;
  Display* display = XOpenDisplay(NULL);
  if (!display) return 3;
  Window root = DefaultRootWindow(display);
  int height = DisplayHeight(display, DefaultScreen(display));
  long long mapped_at = -1, last_sample = 0;
  int blank = 0;
  for (;;) {
    long long now = now_ns();
    if (mapped_at < 0 && big_window_mapped(display, root)) {
      mapped_at = now;
      printf("mapped %.1f\n", (now - start) / 1e6);
      fflush(stdout);
    }
    XImage* image = XGetImage(display, root, bg_x, bg_y, 1, 1, AllPlanes, ZPixmap);
    unsigned long pixel = 0;
    if (image) {
      pixel = XGetPixel(image, 0, 0) & 0xffffff;
      XDestroyImage(image);
    }
    if (mapped_at >= 0 && now - last_sample >= 16000000LL) {
      last_sample = now;
      if (is_blank(pixel)) blank++;
    }
    if (mapped_at >= 0 && is_page_background(pixel) && button_painted(display, root, button_x, height)) {
      printf("contentful %.1f\nblank %d\n", (now_ns() - start) / 1e6, blank);
      return 0;
    }
    if ((now - start) / 1000000 > limit_ms) return 1;
    struct timespec pause = {0, 2000000};
    nanosleep(&pause, NULL);
  }
}
