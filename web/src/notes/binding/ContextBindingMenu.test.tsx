import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MotionGlobalConfig } from 'motion/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ActiveContext, OpenWindowEntry } from '../../bridge';
import { InteractionProvider, useInteraction } from '../../foundation/interaction';
import type { ContextBinding } from '../../foundation/types';
import { openStandInSession } from '../../testing/backendStandIn';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { identifyApp } from '../apps';
import { activeSite, bindingLabel, groupWindows } from './bindingRules';
import { ContextBindingMenu, type ContextBindingMenuProps } from './ContextBindingMenu';
import { resolveBindingIcon } from './resolveBindingIcon';

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});

let host: FakeHost;
let windows: () => Promise<OpenWindowEntry[] | null>;
let icon: (path: string) => Promise<string | null>;
let modes: string[];

beforeEach(() => {
  modes = [];
  windows = async () => [];
  icon = async () => null;
  host = installFakeHost({
    get_open_windows: () => windows(),
    get_process_icon: ({ path }) => icon(path as string),
    update_interaction_zones: ({ mode }) => void modes.push(mode as string),
  });
});
afterEach(() => host.uninstall());

// Each test uses names of its own: the icon cache lives as long as the page, across tests too.
let unique = 0;
const fresh = (name: string) => `${name}-${++unique}`;

describe('binding rules', () => {
  it.each([
    ['https://www.mail.example.com/inbox', { host: 'mail.example.com', rootDomain: 'example.com' }],
    ['https://example.com/', { host: 'example.com' }],
    ['https://www.example.com/a', { host: 'example.com' }],
    ['https://shop.example.co.uk', { host: 'shop.example.co.uk', rootDomain: 'co.uk' }],
    ['not an address', {}],
    [undefined, {}],
  ])('%s gives host and root %j', (url, site) => {
    expect(activeSite(url)).toEqual(site);
  });

  it.each([
    [{ type: 'none', identifier: '' }, null],
    [{ type: 'desktop', identifier: '' }, 'Desktop'],
    [{ type: 'process', identifier: 'gedit' }, 'Gedit'],
    [{ type: 'window', identifier: 'Inbox - Google Chrome' }, 'Inbox'],
    [{ type: 'window', identifier: 'report' }, 'Report'],
    [{ type: 'url', identifier: 'example.com/a/b' }, 'example.com/a/b'],
    [{ type: 'url', identifier: 'https://example.com/' }, 'example.com'],
    [{ type: 'domain', identifier: 'example.com' }, 'Example.com'],
  ] as const)('%j is labelled %j', (binding, label) => {
    expect(bindingLabel(binding, identifyApp(binding))).toBe(label);
  });

  it('groups windows by process in alphabetical order, with the first window\'s path', () => {
    const groups = groupWindows([
      { process: 'zed', title: 'a', pid: 1, path: '/usr/bin/zed' },
      { process: 'alpha', title: 'b', pid: 2, path: '' },
      { process: 'zed', title: 'c', pid: 3, path: '/other/zed' },
    ]);
    expect(groups.map((g) => [g.process, g.path, g.windows.map((w) => w.title)])).toEqual([
      ['alpha', '', ['b']],
      ['zed', '/usr/bin/zed', ['a', 'c']],
    ]);
  });
});

describe('resolveBindingIcon', () => {
  it('asks the host once per key, failures included', async () => {
    const path = `/usr/bin/${fresh('app')}`;
    icon = vi.fn(async () => 'data:image/png;base64,AA');
    const binding: ContextBinding = { type: 'process', identifier: 'app' };
    expect(await resolveBindingIcon(binding, path)).toBe('data:image/png;base64,AA');
    expect(await resolveBindingIcon(binding, path)).toBe('data:image/png;base64,AA');
    expect(icon).toHaveBeenCalledTimes(1);

    const failing = `/usr/bin/${fresh('broken')}`;
    icon = vi.fn(async () => {
      throw 'no icon';
    });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await resolveBindingIcon(binding, failing)).toBeUndefined();
    expect(await resolveBindingIcon(binding, failing)).toBeUndefined();
    expect(icon).toHaveBeenCalledTimes(1);
    expect(logged.mock.calls.some((call) => call[0] === 'Failed to resolve icon:')).toBe(true);
    expect(await resolveBindingIcon({ type: 'window', identifier: 'x' })).toBeUndefined();
    expect(await resolveBindingIcon({ type: 'none', identifier: '' }, '/x')).toBeUndefined();
  });

  it('names a site\'s picture at the favicon service of the build setting, which the stand-in answers', async () => {
    const session = openStandInSession();
    vi.stubEnv('VITE_FAVICON_SERVICE_URL', `${session.base}/`);
    const site = fresh('site');
    const address = await resolveBindingIcon({ type: 'url', identifier: `www.${site}.example/page` });
    expect(address).toBe(`${session.base}/s2/favicons?domain=${site}.example&sz=64`);
    const answer = await fetch(address!);
    expect(answer.status).toBe(200);
    expect(answer.headers.get('content-type')).toBe('image/png');
    expect(await resolveBindingIcon({ type: 'domain', identifier: `${site}.example` })).toBe(address);
  });
});

describe('ContextBindingMenu', () => {
  const context = (url?: string): ActiveContext => ({
    process: 'firefox',
    title: 'Inbox',
    pid: 1,
    x: 0,
    y: 0,
    width: 10,
    height: 10,
    is_minimized: false,
    url,
  });

  function ModeProbe() {
    useInteraction();
    return null;
  }

  function mount(props: Partial<ContextBindingMenuProps> = {}) {
    const onSelect = vi.fn();
    const all: ContextBindingMenuProps = {
      currentBinding: { type: 'none', identifier: '' },
      onSelect,
      activeContext: null,
      ...props,
    };
    const view = render(
      <InteractionProvider>
        <ModeProbe />
        <ContextBindingMenu {...all} />
      </InteractionProvider>,
    );
    return { ...view, onSelect };
  }
  const open = () => fireEvent.click(screen.getByRole('button', { name: 'Context Binding' }));
  const entry = (name: RegExp | string) => screen.getByRole('button', { name });

  it('offers the site entries of the page in front and shows "Scanning..." until the windows arrive', async () => {
    let answer: (list: OpenWindowEntry[]) => void = () => {};
    windows = () => new Promise((resolve) => (answer = resolve));
    mount({ activeContext: context('https://www.mail.example.com/inbox?x=1') });
    open();
    expect(screen.getByText('Scanning...')).toBeTruthy();
    expect(entry(/Subdomain Only/).textContent).toContain('mail.example.com');
    expect(entry(/Entire Root Domain/).textContent).toContain('*.example.com');
    expect(entry(/Current URL/).textContent).toContain('https://www.mail.example.com/inbox?x=1');
    expect(entry(/^Global/).getAttribute('aria-pressed')).toBe('true');
    await act(async () => answer([]));
    expect(screen.queryByText('Scanning...')).toBeNull();
    expect(screen.getByText('No windows detected')).toBeTruthy();
  });

  it('a two-label host offers only "Current Domain"; a press outside closes the menu', async () => {
    mount({ activeContext: context('https://example.com/') });
    open();
    expect(entry(/Current Domain/).textContent).toContain('example.com');
    expect(screen.queryByText('Entire Root Domain')).toBeNull();
    fireEvent.mouseDown(document.body);
    await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
  });

  it('binds an application with its icon, a window by its cleaned title; one icon request per application', async () => {
    const app = fresh('gedit');
    windows = async () => [
      { process: app, title: 'notes.txt - gedit', pid: 1, path: `/usr/bin/${app}` },
      { process: app, title: 'todo.txt - Google Chrome', pid: 2, path: `/usr/bin/${app}` },
    ];
    icon = vi.fn(async () => 'data:image/png;base64,QQ');
    const { onSelect } = mount();
    for (let i = 0; i < 2; i++) {
      open();
      const row = await screen.findByRole('button', { name: new RegExp(app, 'i') });
      fireEvent.click(row);
      await waitFor(() => expect(onSelect).toHaveBeenCalledTimes(i + 1));
    }
    expect(onSelect.mock.calls[0][0]).toEqual({ type: 'process', identifier: app, icon: 'data:image/png;base64,QQ' });
    expect(icon).toHaveBeenCalledTimes(1);

    open();
    fireEvent.click(await screen.findByRole('button', { name: 'Expand' }));
    fireEvent.click(entry(/todo\.txt/));
    await waitFor(() => expect(onSelect).toHaveBeenCalledTimes(3));
    expect(onSelect.mock.calls[2][0]).toEqual({ type: 'window', identifier: 'todo.txt', icon: 'data:image/png;base64,QQ' });
  });

  it('the last choice wins when an earlier one is still waiting for its icon', async () => {
    const app = fresh('slowapp');
    windows = async () => [{ process: app, title: 'a window', pid: 1, path: `/usr/bin/${app}` }];
    let answer: (icon: string) => void = () => {};
    icon = () => new Promise((resolve) => (answer = resolve));
    const { onSelect } = mount();
    open();
    fireEvent.click(await screen.findByRole('button', { name: new RegExp(app, 'i') }));
    open();
    fireEvent.click(entry(/^Global/));
    await waitFor(() => expect(onSelect).toHaveBeenCalledTimes(1));
    await act(async () => answer('data:image/png;base64,QQ'));
    expect(onSelect.mock.calls).toEqual([[{ type: 'none', identifier: '' }]]);
  });

  it('a suggestion shows the dot until it is the binding, which is then highlighted', () => {
    const suggested = { domain: 'docs.example.org' };
    const { rerender } = mount({ suggestedBindings: suggested });
    expect(screen.getByTestId('suggestion-dot')).toBeTruthy();
    rerender(
      <InteractionProvider>
        <ContextBindingMenu
          currentBinding={{ type: 'domain', identifier: 'docs.example.org' }}
          onSelect={() => {}}
          activeContext={null}
          suggestedBindings={suggested}
        />
      </InteractionProvider>,
    );
    expect(screen.queryByTestId('suggestion-dot')).toBeNull();
    open();
    expect(screen.getByText('Suggested')).toBeTruthy();
    expect(entry(/Bind to Domain/).getAttribute('aria-pressed')).toBe('true');
  });

  it('the custom dialog: blank fields keep "Bind" disabled, a typed domain is bound trimmed, the overlay is held meanwhile', async () => {
    host.uninstall();
    host = installFakeHost({
      get_open_windows: async () => [],
      update_interaction_zones: ({ mode }) => void modes.push(mode as string),
    });
    const { onSelect } = mount();
    open();
    fireEvent.click(entry(/Custom URL/));
    const dialog = screen.getByRole('dialog', { name: 'Add Custom URL' });
    const [domainField, urlField] = Array.from(dialog.querySelectorAll('input'));
    const [bindDomain, bindUrl] = screen.getAllByRole('button', { name: 'Bind' }) as HTMLButtonElement[];
    expect(document.activeElement).toBe(domainField);
    fireEvent.change(domainField, { target: { value: '   ' } });
    fireEvent.change(urlField, { target: { value: '  ' } });
    expect(bindDomain.disabled).toBe(true);
    expect(bindUrl.disabled).toBe(true);
    expect(dialog.textContent).toContain("Appears only on this specific URL. (Note: May behave like Domain binding if the app cannot read your browser's URL)");
    await waitFor(() => expect(modes.at(-1)).toBe('dashboard'));

    fireEvent.change(domainField, { target: { value: '  example.net ' } });
    fireEvent.click(bindDomain);
    await waitFor(() => expect(onSelect).toHaveBeenCalled());
    expect(onSelect.mock.calls[0][0]).toMatchObject({ type: 'domain', identifier: 'example.net' });
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(modes.at(-1)).toBe('floating'));
  });
});
