import { describe, expect, it } from 'vitest';
import { robotsTxt, siteSettingsFrom, sitemapXml, verificationPage } from '../../siteFiles';

// The crawler files the build writes from the site's settings.

describe('site settings', () => {
  it.each([
    [{}, { siteUrl: 'https://pivra.app', verificationToken: '' }],
    [
      { VITE_SITE_URL: 'https://example.org/', VITE_SITE_VERIFICATION_TOKEN: ' 0123456789ABCDEF ' },
      { siteUrl: 'https://example.org', verificationToken: '0123456789abcdef' },
    ],
  ])('%o', (env, settings) => {
    expect(siteSettingsFrom(env)).toEqual(settings);
  });

  it.each([
    [{ VITE_SITE_VERIFICATION_TOKEN: '0123456789abcde' }, /16 hexadecimal digits/],
    [{ VITE_SITE_VERIFICATION_TOKEN: '0123456789abcdeg' }, /16 hexadecimal digits/],
    [{ VITE_SITE_VERIFICATION_TOKEN: '../../etc/passwd' }, /16 hexadecimal digits/],
    [{ VITE_SITE_URL: 'javascript:alert(1)' }, /http or https address/],
    [{ VITE_SITE_URL: 'https://pivra.app/?q="><script>' }, /http or https address/],
  ])('refuses %o', (env, message) => {
    expect(() => siteSettingsFrom(env)).toThrow(message);
  });
});

it('makes a verification page only from a token, naming its own file', () => {
  expect(verificationPage(siteSettingsFrom({}))).toBeNull();
  expect(verificationPage(siteSettingsFrom({ VITE_SITE_VERIFICATION_TOKEN: '0123456789abcdef' }))).toEqual({
    fileName: 'google0123456789abcdef.html',
    source: 'google-site-verification: google0123456789abcdef.html',
  });
});

it('names the site address in robots.txt and the sitemap', () => {
  const settings = siteSettingsFrom({ VITE_SITE_URL: 'https://example.org/app' });
  expect(robotsTxt(settings).trimEnd().split('\n').at(-1)).toBe('Sitemap: https://example.org/app/sitemap.xml');
  expect(sitemapXml(settings)).toContain('<loc>https://example.org/app/</loc>');
});
