import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeAudioContext } from '../../testing/fakeAudioContext';
import { playNotificationSound } from './sounds';

const round = (n: number | undefined) => (n === undefined ? undefined : Math.round(n * 1e6) / 1e6);

/** Every oscillator as [wave, start frequency, start, stop], times relative to the call. */
function played(context: FakeAudioContext) {
  return context.oscillators.map((o) => [o.type, o.frequency.events[0][1], round(o.startedAt! - 10), round(o.stoppedAt! - 10)]);
}

/** Every gain stage as [peak, peak time, silence time], relative to the call. */
function envelopes(context: FakeAudioContext) {
  return context.gains.map((g) => {
    const [start, rise, fall] = g.gain.events;
    expect(start.slice(0, 2)).toEqual(['set', 0]);
    expect(rise[0]).toBe('linear');
    expect(fall.slice(0, 2)).toEqual(['exponential', 0.0001]);
    return [rise[1], round(rise[2] - 10), round(fall[2] - 10)];
  });
}

let context: FakeAudioContext;
beforeEach(() => {
  vi.stubGlobal('AudioContext', FakeAudioContext);
  // The page keeps one context; the first sound of this file makes it.
  context = FakeAudioContext.instances[0];
  context?.clear();
});

describe('recipes', () => {
  it.each([
    {
      name: 'Zen Echo',
      oscillators: [
        ['sine', 523.25, 0, 0.7],
        ['sine', 659.25, 0.15, 0.85],
        ['sine', 783.99, 0.3, 1],
      ],
      gains: [
        [0.25, 0.005, 0.6],
        [0.08, 0.155, 0.75],
        [0.04, 0.305, 0.9],
      ],
    },
    {
      name: 'Glass Chime',
      oscillators: [
        ['sine', 880, 0, 0.4],
        ['sine', 2200, 0, 0.4],
        ['sine', 1046.5, 0.08, 0.48],
        ['sine', 2616.25, 0.08, 0.48],
      ],
      gains: [
        [0.15, 0.003, 0.35],
        [0.15, 0.083, 0.43],
      ],
    },
    {
      name: 'Warm Orbit',
      oscillators: [['triangle', 220, 0, 0.5]],
      gains: [[0.3, 0.04, 0.45]],
    },
    {
      name: 'Digital Dew',
      oscillators: [
        ['triangle', 587.33, 0, 0.15],
        ['triangle', 880, 0.05, 0.2],
      ],
      gains: [
        [0.2, 0.005, 0.12],
        [0.2, 0.055, 0.17],
      ],
    },
    {
      name: 'Harmony Bell',
      oscillators: [
        ['sine', 261.63, 0, 1.3],
        ['sine', 392, 0.015, 1.3],
        ['sine', 493.88, 0.03, 1.3],
        ['sine', 587.33, 0.045, 1.3],
        ['sine', 783.99, 0.06, 1.3],
      ],
      gains: [[0.25, 0.02, 1.2]],
    },
  ])('$name', ({ name, oscillators, gains }) => {
    playNotificationSound(name);
    context = FakeAudioContext.instances[0];
    expect(played(context)).toEqual(oscillators);
    expect(envelopes(context)).toEqual(gains);
  });

  it('Warm Orbit glides up through a low-pass filter', () => {
    playNotificationSound('Warm Orbit');
    context = FakeAudioContext.instances[0];
    const [tone] = context.oscillators;
    const [filter] = context.filters;
    expect(tone.frequency.events.map(([kind, value, time]) => [kind, value, round(time - 10)])).toEqual([
      ['set', 220, 0],
      ['exponential', 440, 0.25],
    ]);
    expect(filter.type).toBe('lowpass');
    expect(filter.frequency.events.map(([kind, value, time]) => [kind, value, round(time - 10)])).toEqual([
      ['set', 400, 0],
      ['exponential', 1200, 0.25],
    ]);
    expect(tone.outputs).toEqual([filter]);
    expect(filter.outputs).toEqual([context.gains[0]]);
  });
});

it.each(['None', '', 'Air Horn'])('%j plays nothing', (name) => {
  playNotificationSound(name);
  expect(FakeAudioContext.instances.flatMap((c) => c.oscillators)).toEqual([]);
});

it('reuses one context and asks a suspended one to resume', () => {
  playNotificationSound('Digital Dew');
  context = FakeAudioContext.instances[0];
  context.state = 'suspended';
  playNotificationSound('Digital Dew');
  expect(FakeAudioContext.instances).toHaveLength(1);
  expect(context.resumeCalls).toBe(1);
  expect(context.oscillators).toHaveLength(4);
});

it('a page without audio warns and goes on', async () => {
  vi.resetModules();
  const fresh = await import('./sounds');
  vi.stubGlobal('AudioContext', undefined);
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  expect(() => fresh.playNotificationSound('Zen Echo')).not.toThrow();
  expect(warn).toHaveBeenCalledWith('[Sound Engine] Audio playback blocked or failed:', expect.any(Error));
});
