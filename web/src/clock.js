// A chess clock: two times in milliseconds, the running side's falling,
// and an increment added to a side when it completes its move.
export class Clock {
  constructor(baseMs, incrementMs, now = () => performance.now()) {
    this.now = now;
    this.increment = incrementMs;
    this.times = { w: baseMs, b: baseMs };
    this.running = null;   // 'w', 'b' or null
    this.since = 0;
  }

  // The time left of a side now.
  left(side) {
    const t = this.times[side];
    return this.running === side ? t - (this.now() - this.since) : t;
  }

  start(side) {
    this.pause();
    this.running = side;
    this.since = this.now();
  }

  pause() {
    if (this.running) this.times[this.running] = this.left(this.running);
    this.running = null;
  }

  // The running side moved: its increment, and the other side's clock starts.
  press() {
    const side = this.running;
    if (!side) return;
    this.pause();
    this.times[side] += this.increment;
    this.start(side === 'w' ? 'b' : 'w');
  }

  snapshot() {
    return { w: this.left('w'), b: this.left('b') };
  }

  restore(times) {
    this.pause();
    this.times = { w: times.w, b: times.b };
  }
}

// "3:05", "0:09.4" under ten seconds.
export function formatClock(ms) {
  const t = Math.max(0, ms);
  if (t < 10000) return `0:0${(Math.floor(t / 100) / 10).toFixed(1)}`;
  const seconds = Math.floor(t / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}
