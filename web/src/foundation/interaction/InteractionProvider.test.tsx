import { act, render, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { InteractionProvider, useInteraction, type InteractionContextValue } from './InteractionProvider';
import type { InteractionMode, ZoneRecord } from './zones';

interface Sent {
  zones: ZoneRecord[];
  mode: InteractionMode;
}

let host: FakeHost;
let sent: Sent[];
let interaction: InteractionContextValue;

function Probe() {
  interaction = useInteraction();
  return null;
}

/** Mounts the provider and lets its first report (of an empty page) go out. */
async function mount() {
  const view = render(
    <InteractionProvider>
      <Probe />
    </InteractionProvider>,
  );
  await advance(40);
  sent.length = 0;
  return view;
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const last = () => sent.at(-1)!;

/** A marked element with the rectangle the layout would give it. */
function marked(rect: Omit<ZoneRecord, 'id'>, setup: (element: HTMLElement) => void = (e) => e.classList.add('interaction-zone'), parent: HTMLElement = document.body) {
  const element = document.createElement('div');
  setup(element);
  element.getBoundingClientRect = () => ({ ...rect, top: rect.y, left: rect.x, right: rect.x + rect.width, bottom: rect.y + rect.height, toJSON: () => rect });
  parent.appendChild(element);
  return element;
}

beforeEach(() => {
  vi.useFakeTimers();
  sent = [];
  host = installFakeHost({ update_interaction_zones: (args) => void sent.push(args as unknown as Sent) });
});

afterEach(() => {
  host.uninstall();
  document.body.innerHTML = '';
  vi.useRealTimers();
});

describe('zones', () => {
  it('a marked element is sent with its rectangle as the page has it; a steady page sends nothing more', async () => {
    await mount();
    const element = marked({ x: 10.5, y: 20.25, width: 300, height: 120.5 });
    await advance(100);
    expect(sent).toHaveLength(1);
    expect(last().mode).toBe('floating');
    expect(last().zones).toEqual([{ id: expect.stringMatching(/^dynamic-zone-\d+$/), x: 10.5, y: 20.25, width: 300, height: 120.5 }]);

    await advance(2_000);
    expect(sent).toHaveLength(1);

    // The id stays with the element.
    const { id } = last().zones[0];
    element.getBoundingClientRect = () => ({ x: 11, y: 20.25, width: 300, height: 120.5 }) as DOMRect;
    await advance(300);
    expect(last().zones).toEqual([{ id, x: 11, y: 20.25, width: 300, height: 120.5 }]);
  });

  it('a removed element leaves the list; elements that come and go never share an id', async () => {
    await mount();
    const first = marked({ x: 0, y: 0, width: 10, height: 10 });
    marked({ x: 100, y: 0, width: 10, height: 10 });
    await advance(100);
    expect(last().zones).toHaveLength(2);

    first.remove();
    await advance(100);
    expect(last().zones.map((zone) => zone.x)).toEqual([100]);

    // The newcomer takes the place in the scan that the second element had before.
    marked({ x: 200, y: 0, width: 10, height: 10 });
    await advance(100);
    const zones = last().zones;
    expect(zones.map((zone) => zone.x)).toEqual([100, 200]);
    expect(new Set(zones.map((zone) => zone.id)).size).toBe(2);
  });

  it('takes an element by its own id or declared zone id, and a registered zone over a scanned one', async () => {
    await mount();
    marked({ x: 1, y: 1, width: 5, height: 5 }, (e) => {
      e.id = 'guide-orb-container';
      e.classList.add('interaction-zone');
    });
    marked({ x: 2, y: 2, width: 5, height: 5 }, (e) => {
      e.setAttribute('data-interaction-zone', 'true');
      e.setAttribute('data-zone-id', 'docked-7');
    });
    act(() => interaction.registerZone('guide-orb-container', { id: 'guide-orb-container', x: 50, y: 60, width: 70, height: 80 }));
    await advance(100);
    expect(last().zones).toEqual([
      { id: 'docked-7', x: 2, y: 2, width: 5, height: 5 },
      { id: 'guide-orb-container', x: 50, y: 60, width: 70, height: 80 },
    ]);
  });

  it.each([
    ['a near full-screen backdrop in floating mode', 'floating', false, false],
    ['a near full-screen backdrop that says it is a zone', 'floating', true, true],
    ['a near full-screen backdrop in dashboard mode', 'dashboard', false, true],
  ] as const)('%s', async (_, mode, declared, isZone) => {
    await mount();
    act(() => interaction.setInteractionMode(mode));
    marked({ x: 0, y: 0, width: 40, height: 40 });
    // jsdom's viewport is 1024 × 768; 90 % of it is 921.6 × 691.2.
    marked({ x: 0, y: 0, width: 922, height: 692 }, (e) => {
      e.classList.add('interaction-zone');
      if (declared) e.setAttribute('data-interaction-zone', '');
    });
    await advance(100);
    expect(last().zones.map((zone) => zone.width)).toEqual(isZone ? [40, 922] : [40]);
  });

  it('skips what is hidden, itself or by its parent', async () => {
    await mount();
    const hiddenParent = document.body.appendChild(document.createElement('div'));
    hiddenParent.style.display = 'none';
    marked({ x: 0, y: 0, width: 10, height: 10 }, (e) => e.classList.add('interaction-zone'), hiddenParent);
    marked({ x: 0, y: 0, width: 10, height: 10 }, (e) => {
      e.classList.add('interaction-zone');
      e.style.visibility = 'hidden';
    });
    marked({ x: 0, y: 0, width: 0, height: 0 });
    marked({ x: 5, y: 5, width: 10, height: 10 });
    await advance(100);
    expect(last().zones.map((zone) => zone.x)).toEqual([5]);
  });
});

describe('the periodic scan', () => {
  // A browser that lists its animations, none running: the page can tell it is at rest.
  beforeEach(() => {
    (document as unknown as { getAnimations: () => unknown[] }).getAnimations = () => [];
  });
  afterEach(() => {
    delete (document as unknown as { getAnimations?: unknown }).getAnimations;
  });

  it('at rest wakes every two seconds, and finds a move nothing reported by then', async () => {
    await mount();
    const element = marked({ x: 0, y: 0, width: 10, height: 10 });
    await advance(3_000);
    expect(last().zones[0]).toMatchObject({ x: 0 });
    element.getBoundingClientRect = () => ({ x: 5, y: 0, width: 10, height: 10 }) as DOMRect;
    await advance(600);
    expect(last().zones[0]).toMatchObject({ x: 0 });
    await advance(1_500);
    expect(last().zones[0]).toMatchObject({ x: 5 });
  });

  it('a reported change brings the quick pace back at once', async () => {
    await mount();
    const element = marked({ x: 0, y: 0, width: 10, height: 10 });
    await advance(3_000);
    // The pointer over it: hover styles may move it, so the scan looks again within 250 ms.
    element.dispatchEvent(new Event('pointerover', { bubbles: true }));
    element.getBoundingClientRect = () => ({ x: 7, y: 0, width: 10, height: 10 }) as DOMRect;
    await advance(300);
    expect(last().zones[0]).toMatchObject({ x: 7 });
  });
});

describe('sending', () => {
  it('sends the first change 40 ms later together with everything that came meanwhile', async () => {
    await mount();
    for (let i = 0; i < 10; i++) {
      act(() => interaction.registerZone(`z${i}`, { id: `z${i}`, x: i, y: 0, width: 10, height: 10 }));
      await advance(3);
    }
    await advance(9);
    expect(sent).toEqual([]);
    await advance(1);
    expect(sent).toHaveLength(1);
    expect(last().zones).toHaveLength(10);
  });

  it('the same rectangle again sends nothing; a fraction of a pixel does; so does unregistering', async () => {
    await mount();
    const zone = { id: 'note-1', x: 10, y: 10, width: 100, height: 100 };
    act(() => interaction.registerZone('note-1', zone));
    await advance(40);
    act(() => interaction.registerZone('note-1', { ...zone }));
    act(() => interaction.unregisterZone('nothing-there'));
    act(() => interaction.setInteractionMode('floating'));
    await advance(100);
    expect(sent).toHaveLength(1);

    act(() => interaction.registerZone('note-1', { ...zone, x: 10.5 }));
    await advance(40);
    expect(last().zones).toEqual([{ ...zone, x: 10.5 }]);

    act(() => interaction.unregisterZone('note-1'));
    await advance(40);
    expect(sent).toHaveLength(3);
    expect(last().zones).toEqual([]);
  });

  it('after a failed send the next change sends the whole state again', async () => {
    let failing = true;
    host.uninstall();
    host = installFakeHost({
      update_interaction_zones: (args) => {
        if (failing) throw 'the host is busy';
        sent.push(args as unknown as Sent);
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await mount();
    act(() => interaction.registerZone('a', { id: 'a', x: 0, y: 0, width: 1, height: 1 }));
    await advance(40);
    expect(console.error).toHaveBeenCalled();
    failing = false;
    act(() => interaction.registerZone('b', { id: 'b', x: 2, y: 0, width: 1, height: 1 }));
    await advance(40);
    expect(last().zones.map((zone) => zone.id)).toEqual(['a', 'b']);
  });

  it('a new provider reports its own state, and an old one that went away reports nothing', async () => {
    const first = await mount();
    act(() => interaction.setInteractionMode('ghost'));
    first.unmount();
    await advance(100);
    expect(sent).toEqual([]);

    render(
      <InteractionProvider>
        <Probe />
      </InteractionProvider>,
    );
    await advance(40);
    expect(sent).toEqual([{ zones: [], mode: 'floating' }]);
  });
});

describe('the mode', () => {
  it('a view that lets go of its claim leaves the overlay in what is still needed', async () => {
    await mount();
    const modes = () => sent.map((s) => s.mode);

    // The dictionary is open: the standing mode is "dashboard". A note is dragged and let go.
    act(() => interaction.setInteractionMode('dashboard'));
    const releaseDrag = interaction.claimInteractionMode('dashboard');
    await advance(40);
    act(() => releaseDrag());
    await advance(40);
    expect(modes()).toEqual(['dashboard']);

    // The capture overlay starts; the dictionary closes meanwhile; then the capture ends.
    const releaseCapture = interaction.claimInteractionMode('dashboard');
    act(() => interaction.setInteractionMode('ghost'));
    await advance(40);
    act(() => releaseCapture());
    act(() => releaseCapture());
    await advance(40);
    expect(modes()).toEqual(['dashboard', 'ghost']);
  });

  it('the focus-mode flag starts off and follows its setter', async () => {
    await mount();
    expect(interaction.isFocusMode).toBe(false);
    act(() => interaction.setIsFocusMode(true));
    expect(interaction.isFocusMode).toBe(true);
    await advance(100);
    expect(sent).toEqual([]);
  });
});

it('the hook fails outside its provider', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => renderHook(() => useInteraction())).toThrow('useInteraction must be used within an InteractionProvider');
});
