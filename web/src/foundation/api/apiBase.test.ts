import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../testing/fakeHost';
import { chooseApiBase, getApiBase, type ApiBaseInputs } from './apiBase';

const hosted = 'https://hosted.example/api';
const desktop = { protocol: 'pivra-app:', hostname: 'localhost' };
const site = { protocol: 'https:', hostname: 'pivra.example' };
const browserOn = (hostname: string) => ({ protocol: 'http:', hostname });

describe('chooseApiBase', () => {
  it.each<[string, Partial<ApiBaseInputs>, string]>([
    // In the desktop application, whether told by the host object or by the page's scheme.
    ['desktop, nothing configured', { insideHost: true, page: desktop }, hosted],
    ['desktop, no back end named at all', { insideHost: true, page: desktop, hosted: '' }, ''],
    ['desktop by its scheme alone', { insideHost: false, page: desktop, configured: 'https://api.example/v1' }, 'https://api.example/v1'],
    ['desktop, absolute base with trailing slashes and spaces', { insideHost: true, configured: '  https://api.example/v1//  ' }, 'https://api.example/v1'],
    ['desktop, scheme in capitals', { insideHost: true, configured: 'HTTPS://Api.Example/v1' }, 'HTTPS://Api.Example/v1'],
    ['desktop, relative base is ignored', { insideHost: true, configured: '/backend' }, hosted],
    ['desktop, plain http elsewhere is refused', { insideHost: true, configured: 'http://api.example/v1' }, hosted],
    ['desktop, plain http to 127.0.0.1 is kept', { insideHost: true, configured: 'http://127.0.0.1:8787/s/x/' }, 'http://127.0.0.1:8787/s/x'],
    ['desktop, plain http to localhost is kept', { insideHost: true, configured: 'http://localhost:8787' }, 'http://localhost:8787'],
    ['desktop, plain http to [::1] is kept', { insideHost: true, configured: 'http://[::1]:8787' }, 'http://[::1]:8787'],
    ['desktop, a look-alike of localhost is refused', { insideHost: true, configured: 'http://localhost.evil.example' }, hosted],
    // A browser on a development host talks to its own origin.
    ['localhost', { page: browserOn('localhost'), configured: 'https://api.example' }, '/api'],
    ['127.0.0.1', { page: browserOn('127.0.0.1') }, '/api'],
    ['0.0.0.0', { page: browserOn('0.0.0.0') }, '/api'],
    ['[::1]', { page: browserOn('[::1]') }, '/api'],
    ['the development domain', { page: browserOn('preview-7.dev.pivra.example'), developmentSuffix: '.dev.pivra.example' }, '/api'],
    // The web site.
    ['site, nothing configured', { page: site }, hosted],
    ['site, without a development domain configured', { page: browserOn('anything.example'), developmentSuffix: '' }, hosted],
    ['site, relative base', { page: site, configured: '/backend/' }, '/backend'],
    ['site, absolute https base', { page: site, configured: 'https://api.example/' }, 'https://api.example'],
    ['site, plain http base is refused', { page: site, configured: 'http://api.example' }, hosted],
  ])('%s', (_case, inputs, expected) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const base = chooseApiBase({ configured: '', hosted, developmentSuffix: '', page: site, insideHost: false, ...inputs });
    expect(base).toBe(expected);
  });
});

describe('getApiBase', () => {
  afterEach(() => vi.unstubAllEnvs());

  it('reads the build settings afresh on every call', () => {
    const host = installFakeHost();
    try {
      vi.stubEnv('VITE_API_BASE', '');
      vi.stubEnv('VITE_HOSTED_API_BASE', '');
      expect(getApiBase()).toBe('');
      vi.stubEnv('VITE_HOSTED_API_BASE', 'https://hosted.example/api');
      expect(getApiBase()).toBe('https://hosted.example/api');
      vi.stubEnv('VITE_API_BASE', 'http://127.0.0.1:9/');
      expect(getApiBase()).toBe('http://127.0.0.1:9');
    } finally {
      host.uninstall();
    }
  });

  it('in a plain browser on the test page (localhost) uses the page origin', () => {
    vi.stubEnv('VITE_API_BASE', 'https://api.example');
    expect(getApiBase()).toBe('/api');
  });
});
