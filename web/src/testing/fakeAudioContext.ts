// A stand-in for the web view's audio service that records what would be played: every
// oscillator with its wave, frequency schedule and start and stop times, and every gain envelope.

type ParamEvent = [kind: 'set' | 'linear' | 'exponential', value: number, time: number];

class FakeParam {
  events: ParamEvent[] = [];
  setValueAtTime(value: number, time: number) {
    this.events.push(['set', value, time]);
  }
  linearRampToValueAtTime(value: number, time: number) {
    this.events.push(['linear', value, time]);
  }
  exponentialRampToValueAtTime(value: number, time: number) {
    this.events.push(['exponential', value, time]);
  }
}

class FakeNode {
  outputs: FakeNode[] = [];
  constructor(readonly kind: string) {}
  connect<T extends FakeNode>(node: T): T {
    this.outputs.push(node);
    return node;
  }
}

export class FakeOscillator extends FakeNode {
  type = 'sine';
  frequency = new FakeParam();
  startedAt?: number;
  stoppedAt?: number;
  constructor() {
    super('oscillator');
  }
  start(time: number) {
    this.startedAt = time;
  }
  stop(time: number) {
    this.stoppedAt = time;
  }
}

export class FakeGain extends FakeNode {
  gain = new FakeParam();
  constructor() {
    super('gain');
  }
}

export class FakeFilter extends FakeNode {
  type = 'lowpass';
  frequency = new FakeParam();
  constructor() {
    super('filter');
  }
}

export class FakeAudioContext {
  static instances: FakeAudioContext[] = [];
  currentTime = 10;
  state: 'running' | 'suspended' = 'running';
  destination = new FakeNode('destination');
  oscillators: FakeOscillator[] = [];
  gains: FakeGain[] = [];
  filters: FakeFilter[] = [];
  resumeCalls = 0;

  constructor() {
    FakeAudioContext.instances.push(this);
  }
  createOscillator() {
    const node = new FakeOscillator();
    this.oscillators.push(node);
    return node;
  }
  createGain() {
    const node = new FakeGain();
    this.gains.push(node);
    return node;
  }
  createBiquadFilter() {
    const node = new FakeFilter();
    this.filters.push(node);
    return node;
  }
  resume() {
    this.resumeCalls++;
    return Promise.resolve();
  }
  /** Forgets what was played so far. */
  clear() {
    this.oscillators = [];
    this.gains = [];
    this.filters = [];
  }
}
