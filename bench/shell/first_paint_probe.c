/* Waits until the pixel at (x, y) of the root window shows the login screen's dark violet background (the
 * page itself has painted, not just the toolkit's blank window) and prints the milliseconds since the given CLOCK_MONOTONIC start (in nanoseconds).
 * usage: korvik_first_paint_probe <start_ns> <x> <y> [timeout_ms] */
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

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "uso: %s <inicio_ns> <x> <y> [limite_ms]\n", argv[0]);
    return 2;
  }
  long long start = atoll(argv[1]);
  int x = atoi(argv[2]), y = atoi(argv[3]);
  long long limit_ms = argc > 4 ? atoll(argv[4]) : 30000;
  Display* display = XOpenDisplay(NULL);
  if (!display) return 3;
  Window root = DefaultRootWindow(display);
  for (;;) {
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image) {
      unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
      XDestroyImage(image);
      unsigned r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
      if (pixel != 0 && b > r && b > g && r < 0x60 && g < 0x60 && b < 0x80) {
        printf("%.1f\n", (now_ns() - start) / 1e6);
        return 0;
      }
    }
    if ((now_ns() - start) / 1000000 > limit_ms) return 1;
    struct timespec pause = {0, 2000000};
    nanosleep(&pause, NULL);
  }
}
