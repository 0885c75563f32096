// Closes the link when the child's audio stops: armed while the tutor is quiet, fed by every
// upstream frame, suspended while the tutor speaks (the app drops microphone frames then).
export class FrameWatch {
  constructor(timeoutMs, onTimeout) {
    this.timeoutMs = timeoutMs;
    this.onTimeout = onTimeout;
    this.timer = null;
    this.suspended = true;
  }

  #arm() {
    clearTimeout(this.timer);
    this.timer = this.timeoutMs > 0 ? setTimeout(this.onTimeout, this.timeoutMs) : null;
  }

  resume() {
    this.suspended = false;
    this.#arm();
  }

  suspend() {
    this.suspended = true;
    clearTimeout(this.timer);
    this.timer = null;
  }

  feed() {
    if (!this.suspended) this.#arm();
  }

  stop() {
    this.suspend();
  }
}
