// @ts-check
// Closes the link when the child's audio stops: armed while the tutor is quiet, fed by every
// upstream frame, suspended while the tutor speaks (the app drops microphone frames then).
export class FrameWatch {
  constructor(timeoutMs, onTimeout) {
    this.timeoutMs = timeoutMs;
    this.onTimeout = onTimeout;
    /** @type {ReturnType<typeof setTimeout> | null} */
    this.timer = null;
    this.suspended = true;
  }

  #arm() {
    if (this.timer) clearTimeout(this.timer);
    this.timer = this.timeoutMs > 0 ? setTimeout(this.onTimeout, this.timeoutMs) : null;
  }

  resume() {
    this.suspended = false;
    this.#arm();
  }

  suspend() {
    this.suspended = true;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  feed() {
    if (!this.suspended) this.#arm();
  }

  stop() {
    this.suspend();
  }
}
