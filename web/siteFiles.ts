import type { HtmlTagDescriptor, Plugin } from 'vite';
import { siteUrlFrom } from './src/foundation/siteAddress';
import {
  APPLICATION_CATEGORY,
  CORE_FEATURES,
  DOWNLOAD_PATH,
  FAQ,
  ICON_ALT,
  ICON_PATH,
  OPERATING_SYSTEM,
  SITE_ALTERNATE_NAME,
  SITE_DESCRIPTION,
  SITE_KEYWORDS,
  SITE_NAME,
  SITE_TITLE,
} from './src/site/content';

// The public web site's share of the build: the search-engine head and the no-script block of the
// page shell, and the crawler files. All of them name the site's address, a build setting.

/** Crawlers of answer engines, each allowed the whole site by name. */
export const ANSWER_ENGINE_CRAWLERS = [
  'GPTBot',
  'OAI-SearchBot',
  'ChatGPT-User',
  'ClaudeBot',
  'Claude-Web',
  'anthropic-ai',
  'PerplexityBot',
  'Google-Extended',
  'Applebot-Extended',
  'CCBot',
];

const VERIFICATION_PREFIX = 'google';

export interface SiteSettings {
  /** The site's root address, without a trailing "/". */
  siteUrl: string;
  /** The search console's verification token (16 hex digits), or "" for no verification page. */
  verificationToken: string;
}

export function siteSettingsFrom(env: Record<string, string | undefined>): SiteSettings {
  const verificationToken = (env.VITE_SITE_VERIFICATION_TOKEN ?? '').trim();
  if (verificationToken && !/^[0-9a-f]{16}$/i.test(verificationToken)) {
    throw new Error(
      `VITE_SITE_VERIFICATION_TOKEN must be the search console's 16 hexadecimal digits, not "${verificationToken}"`,
    );
  }
  const siteUrl = siteUrlFrom(env.VITE_SITE_URL);
  if (!/^https?:\/\/[^\s/?#]+(\/[^\s?#]*)?$/.test(siteUrl)) {
    throw new Error(`VITE_SITE_URL must be an http or https address without query or fragment, not "${siteUrl}"`);
  }
  return { siteUrl, verificationToken: verificationToken.toLowerCase() };
}

const rootAddress = (siteUrl: string) => `${siteUrl}/`;

export function robotsTxt({ siteUrl }: SiteSettings): string {
  const lines = ['User-agent: *', 'Allow: /', 'Disallow: /api/', '', '# Answer engines are welcome to read the site.'];
  for (const agent of ANSWER_ENGINE_CRAWLERS) lines.push(`User-agent: ${agent}`, 'Allow: /', '');
  lines.push(`Sitemap: ${siteUrl}/sitemap.xml`, '');
  return lines.join('\n');
}

const escapeXml = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

export function sitemapXml({ siteUrl }: SiteSettings): string {
  return [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">',
    '  <url>',
    `    <loc>${escapeXml(rootAddress(siteUrl))}</loc>`,
    '    <changefreq>weekly</changefreq>',
    '    <priority>1.0</priority>',
    '  </url>',
    '</urlset>',
    '',
  ].join('\n');
}

/** The verification page's file name and its single line; none without a token. */
export function verificationPage({ verificationToken }: SiteSettings): { fileName: string; source: string } | null {
  if (!verificationToken) return null;
  const fileName = `${VERIFICATION_PREFIX}${verificationToken}.html`;
  return { fileName, source: `${VERIFICATION_PREFIX}-site-verification: ${fileName}` };
}

export function structuredData({ siteUrl }: SiteSettings): object[] {
  const root = rootAddress(siteUrl);
  const logo = `${siteUrl}${ICON_PATH}`;
  return [
    {
      '@context': 'https://schema.org',
      '@type': 'Organization',
      name: SITE_NAME,
      alternateName: SITE_ALTERNATE_NAME,
      url: root,
      logo,
      description: SITE_DESCRIPTION,
    },
    { '@context': 'https://schema.org', '@type': 'WebSite', name: SITE_NAME, url: root, description: SITE_DESCRIPTION },
    {
      '@context': 'https://schema.org',
      '@type': 'SoftwareApplication',
      name: SITE_NAME,
      alternateName: SITE_ALTERNATE_NAME,
      applicationCategory: APPLICATION_CATEGORY,
      operatingSystem: OPERATING_SYSTEM,
      url: root,
      downloadUrl: `${siteUrl}${DOWNLOAD_PATH}`,
      description: SITE_DESCRIPTION,
    },
    {
      '@context': 'https://schema.org',
      '@type': 'FAQPage',
      mainEntity: FAQ.map(({ question, answer }) => ({
        '@type': 'Question',
        name: question,
        acceptedAnswer: { '@type': 'Answer', text: answer },
      })),
    },
  ];
}

// Inside a script element, "</script" or "<!--" in a text would end or change it.
const jsonForScript = (value: object) => JSON.stringify(value).replace(/</g, '\\u003c');

function headTags(settings: SiteSettings): HtmlTagDescriptor[] {
  const { siteUrl } = settings;
  const root = rootAddress(siteUrl);
  const image = `${siteUrl}${ICON_PATH}`;
  const meta = (attrs: Record<string, string>): HtmlTagDescriptor => ({ tag: 'meta', attrs, injectTo: 'head' });
  const named = (name: string, content: string) => meta({ name, content });
  const property = (name: string, content: string) => meta({ property: name, content });
  return [
    named('description', SITE_DESCRIPTION),
    named('keywords', SITE_KEYWORDS.join(', ')),
    named('robots', 'index, follow, max-image-preview:large, max-snippet:-1, max-video-preview:-1'),
    named('theme-color', '#030303'),
    { tag: 'link', attrs: { rel: 'canonical', href: root }, injectTo: 'head' },
    property('og:type', 'website'),
    property('og:site_name', SITE_NAME),
    property('og:url', root),
    property('og:title', SITE_TITLE),
    property('og:description', SITE_DESCRIPTION),
    property('og:image', image),
    property('og:image:alt', ICON_ALT),
    property('og:locale', 'en_US'),
    named('twitter:card', 'summary_large_image'),
    named('twitter:title', SITE_TITLE),
    named('twitter:description', SITE_DESCRIPTION),
    named('twitter:image', image),
    { tag: 'link', attrs: { rel: 'icon', type: 'image/png', href: ICON_PATH }, injectTo: 'head' },
    { tag: 'link', attrs: { rel: 'apple-touch-icon', href: ICON_PATH }, injectTo: 'head' },
    ...structuredData(settings).map(
      (block): HtmlTagDescriptor => ({
        tag: 'script',
        attrs: { type: 'application/ld+json' },
        children: jsonForScript(block),
        injectTo: 'head',
      }),
    ),
  ];
}

function noScriptBlock(): HtmlTagDescriptor {
  return {
    tag: 'noscript',
    injectTo: 'body',
    children: [
      { tag: 'h1', children: escapeXml(SITE_NAME) },
      { tag: 'p', children: escapeXml(SITE_DESCRIPTION) },
      { tag: 'h2', children: 'Core Features' },
      { tag: 'ul', children: CORE_FEATURES.map((feature) => ({ tag: 'li', children: escapeXml(feature) })) },
      { tag: 'p', children: [{ tag: 'a', attrs: { href: DOWNLOAD_PATH }, children: 'Download Pivra' }] },
    ],
  };
}

/** Adds the site's head and no-script block to the page shell and writes the crawler files. */
export function siteFiles(): Plugin {
  let settings: SiteSettings;
  return {
    name: 'pivra-site-files',
    configResolved(config) {
      settings = siteSettingsFrom(config.env);
    },
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        // Only the page shell: the hosted sign-in page keeps its own head.
        if (!html.includes('id="root"')) return html;
        return {
          html: html.replace(/<title>[^<]*<\/title>/, `<title>${SITE_TITLE.replace(/&/g, '&amp;').replace(/</g, '&lt;')}</title>`),
          tags: [...headTags(settings), noScriptBlock()],
        };
      },
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'robots.txt', source: robotsTxt(settings) });
      this.emitFile({ type: 'asset', fileName: 'sitemap.xml', source: sitemapXml(settings) });
      const verification = verificationPage(settings);
      if (verification) this.emitFile({ type: 'asset', fileName: verification.fileName, source: verification.source });
    },
  };
}
