// The notification sounds, synthesised on the spot: no sound files ship with the page.

export const NOTIFICATION_SOUNDS = ['Zen Echo', 'Glass Chime', 'Warm Orbit', 'Digital Dew', 'Harmony Bell', 'None'] as const;
export type NotificationSound = (typeof NOTIFICATION_SOUNDS)[number];
export const DEFAULT_NOTIFICATION_SOUND: NotificationSound = 'Zen Echo';

const SILENCE = 0.0001;

type Recipe = (context: AudioContext, t0: number) => void;

/** Gain 0 at the start, a straight rise to the peak, then a fall towards silence. */
function envelope(context: AudioContext, start: number, peak: number, peakAt: number, endAt: number): GainNode {
  const gain = context.createGain();
  gain.gain.setValueAtTime(0, start);
  gain.gain.linearRampToValueAtTime(peak, peakAt);
  gain.gain.exponentialRampToValueAtTime(SILENCE, endAt);
  gain.connect(context.destination);
  return gain;
}

function oscillator(
  context: AudioContext,
  type: OscillatorType,
  frequency: number,
  start: number,
  stop: number,
  output: AudioNode,
): OscillatorNode {
  const node = context.createOscillator();
  node.type = type;
  node.frequency.setValueAtTime(frequency, start);
  node.connect(output);
  node.start(start);
  node.stop(stop);
  return node;
}

const RECIPES: Record<Exclude<NotificationSound, 'None'>, Recipe> = {
  'Zen Echo': (context, t0) => {
    for (const [frequency, delay, peak] of [
      [523.25, 0, 0.25],
      [659.25, 0.15, 0.08],
      [783.99, 0.3, 0.04],
    ]) {
      const start = t0 + delay;
      oscillator(context, 'sine', frequency, start, start + 0.7, envelope(context, start, peak, start + 0.005, start + 0.6));
    }
  },
  'Glass Chime': (context, t0) => {
    for (const [frequency, delay] of [
      [880, 0],
      [1046.5, 0.08],
    ]) {
      const start = t0 + delay;
      const strike = envelope(context, start, 0.15, start + 0.003, start + 0.35);
      oscillator(context, 'sine', frequency, start, start + 0.4, strike);
      oscillator(context, 'sine', frequency * 2.5, start, start + 0.4, strike);
    }
  },
  'Warm Orbit': (context, t0) => {
    const gain = envelope(context, t0, 0.3, t0 + 0.04, t0 + 0.45);
    const filter = context.createBiquadFilter();
    filter.type = 'lowpass';
    filter.frequency.setValueAtTime(400, t0);
    filter.frequency.exponentialRampToValueAtTime(1200, t0 + 0.25);
    filter.connect(gain);
    const tone = oscillator(context, 'triangle', 220, t0, t0 + 0.5, filter);
    tone.frequency.exponentialRampToValueAtTime(440, t0 + 0.25);
  },
  'Digital Dew': (context, t0) => {
    for (const [frequency, delay] of [
      [587.33, 0],
      [880, 0.05],
    ]) {
      const start = t0 + delay;
      oscillator(context, 'triangle', frequency, start, start + 0.15, envelope(context, start, 0.2, start + 0.005, start + 0.12));
    }
  },
  'Harmony Bell': (context, t0) => {
    const gain = envelope(context, t0, 0.25, t0 + 0.02, t0 + 1.2);
    [261.63, 392, 493.88, 587.33, 783.99].forEach((frequency, i) => {
      oscillator(context, 'sine', frequency, t0 + i * 0.015, t0 + 1.3, gain);
    });
  },
};

type AudioContextConstructor = new () => AudioContext;

let sharedContext: AudioContext | undefined;

/** One audio context for the life of the page, made at the first sound. */
function audioContext(): AudioContext {
  if (!sharedContext) {
    const scope = window as unknown as { AudioContext?: AudioContextConstructor; webkitAudioContext?: AudioContextConstructor };
    const Constructor = scope.AudioContext ?? scope.webkitAudioContext;
    if (!Constructor) throw new Error('This page has no audio context');
    sharedContext = new Constructor();
  }
  return sharedContext;
}

function warn(error: unknown) {
  console.warn('[Sound Engine] Audio playback blocked or failed:', error);
}

/** Plays a notification sound by name; "None", an empty or an unknown name plays nothing. */
export function playNotificationSound(name: string): void {
  if (!Object.hasOwn(RECIPES, name)) return;
  try {
    const context = audioContext();
    // A context the page made before any user gesture starts suspended; ask, and do not wait.
    if (context.state === 'suspended') context.resume().catch(warn);
    RECIPES[name as keyof typeof RECIPES](context, context.currentTime);
  } catch (error) {
    warn(error);
  }
}
