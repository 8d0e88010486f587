import { afterEach, describe, expect, it, vi } from 'vitest';

// The page as the build renders it ahead and as the browser takes it over.

const roots: Array<{ unmount: () => void }> = [];

afterEach(() => {
  roots.splice(0).forEach((root) => root.unmount());
  vi.useRealTimers();
  document.body.innerHTML = '';
});

// jsdom has no intersection observer; the sections that fade in on sight ask for one.
class NoIntersections {
  observe() {}
  unobserve() {}
  disconnect() {}
  takeRecords() {
    return [];
  }
}

// The media host is read once, when the page's module loads: each case loads its own copies.
async function loadPage(mediaHost: string) {
  vi.resetModules();
  vi.stubEnv('VITE_SITE_MEDIA_URL', mediaHost);
  vi.stubGlobal('IntersectionObserver', NoIntersections);
  vi.stubGlobal('IS_REACT_ACT_ENVIRONMENT', true);
  const [{ act, createElement }, server, client, { LandingPage }] = await Promise.all([
    import('react'),
    import('react-dom/server'),
    import('react-dom/client'),
    import('./LandingPage'),
  ]);
  return { act, page: createElement(LandingPage), server, client };
}

describe('taken over in the browser', () => {
  it.each([
    ['https://media.example/site/', 5],
    ['', 0],
  ])('media host "%s": the rendered year gives way to the reader\'s, and %i videos come after', async (mediaHost, videos) => {
    const { act, page, server, client } = await loadPage(mediaHost);
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2025, 11, 31, 23, 59));
    const markup = server.renderToString(page);
    expect(markup).not.toContain('<video');

    vi.setSystemTime(new Date(2026, 0, 1, 0, 1));
    const root = document.createElement('div');
    root.id = 'root';
    root.innerHTML = markup;
    document.body.append(root);
    expect(root.textContent).toContain('© 2025 Pivra');

    const problems: unknown[] = [];
    const consoleError = vi.spyOn(console, 'error').mockImplementation((...args) => problems.push(args));
    await act(async () => {
      roots.push(client.hydrateRoot(root, page, { onRecoverableError: (error) => problems.push(error) }));
    });
    expect(problems).toEqual([]);
    consoleError.mockRestore();

    expect(root.textContent).toContain('© 2026 Pivra');
    const found = [...root.querySelectorAll('video')];
    expect(found).toHaveLength(videos);
    if (videos) {
      const [demo, ...looping] = found;
      expect([demo.src, demo.poster, demo.controls, demo.preload]).toEqual([
        'https://media.example/site/pivra-demo.mp4',
        'https://media.example/site/pivra-demo-poster.jpg',
        true,
        'metadata',
      ]);
      expect(looping.every((video) => video.muted && video.loop && video.autoplay && !video.controls)).toBe(true);
    }
  });
});

it('lifts the shell\'s scroll lock while mounted and puts the earlier values back after', async () => {
  const { act, page, client } = await loadPage('');
  const root = document.createElement('div');
  root.id = 'root';
  document.body.append(root);
  document.body.style.overflow = 'hidden';
  root.style.height = '100%';
  const styles = () => ({
    html: document.documentElement.style.overflow,
    body: [document.body.style.overflow, document.body.style.height],
    root: [root.style.overflow, root.style.height, root.style.minHeight],
  });

  const mounted = client.createRoot(root);
  await act(async () => mounted.render(page));
  expect(styles()).toEqual({ html: 'auto', body: ['auto', 'auto'], root: ['auto', 'auto', '100vh'] });

  await act(async () => mounted.unmount());
  expect(styles()).toEqual({ html: '', body: ['hidden', ''], root: ['', '100%', ''] });
});
