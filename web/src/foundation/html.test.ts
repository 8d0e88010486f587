import { describe, expect, it } from 'vitest';
import corpus from '../../tests/fixtures/xss-payloads.json';
import { escapeHtml, LOST_PICTURE_SRC, LOST_PICTURE_TEXT, markdownToNoteHtml, noteHtmlToText, sanitizeNoteHtml } from './html';

const FORBIDDEN_ELEMENTS = 'script, iframe, object, embed, style, link, meta, base, form, button, select, textarea, math, foreignObject, template, noscript, video, audio, source, animate, set, use';

/** What in sanitized HTML could still run or reach out: an element, handler or address that should be gone. */
function dangers(html: string): string[] {
  const template = document.createElement('template');
  template.innerHTML = html;
  const found: string[] = [];
  for (const element of template.content.querySelectorAll('*')) {
    if (element.matches(FORBIDDEN_ELEMENTS)) found.push(`<${element.nodeName}>`);
    if (element.nodeName === 'INPUT' && element.getAttribute('type') !== 'checkbox') found.push('non-checkbox input');
    for (const attribute of element.attributes) {
      const name = attribute.name.toLowerCase();
      const value = attribute.value.trim().toLowerCase();
      if (name.startsWith('on') || name === 'style' || name === 'srcdoc' || name.includes('href') && name !== 'href') {
        found.push(`${element.nodeName}[${name}]`);
      }
      if (name === 'href' && !/^(https?:|mailto:|tel:)/.test(value)) found.push(`href ${value}`);
      if (name === 'src' && !/^(https?:|data:image\/)/.test(value)) found.push(`src ${value}`);
      if (name === 'rel' && value !== 'noopener noreferrer nofollow') found.push(`rel ${value}`);
    }
  }
  return found;
}

describe('sanitizeNoteHtml', () => {
  it('holds at least fifty payloads in the shared corpus', () => {
    expect(corpus.payloads.length).toBeGreaterThanOrEqual(50);
  });

  it.each(corpus.payloads)('leaves nothing that runs: %s', (payload) => {
    const clean = sanitizeNoteHtml(payload);
    expect(dangers(clean)).toEqual([]);
    // Sanitizing is stable: what it gives is already clean.
    expect(sanitizeNoteHtml(clean)).toBe(clean);
  });

  it.each(corpus.formatting)('keeps the editors formatting: $keeps', ({ html, keeps }) => {
    const template = document.createElement('template');
    template.innerHTML = sanitizeNoteHtml(html);
    for (const selector of keeps) expect(template.content.querySelector(selector), selector).not.toBeNull();
    expect(template.content.textContent).toBe(new DOMParser().parseFromString(html, 'text/html').body.textContent);
  });

  // A shown note lives inside the overlay's own page: a class of the page's styles would let it
  // cover the whole overlay (and take every click as a zone), a name would become a property of
  // the window. Only the classes the editors write stay.
  it.each([
    ['<div class="fixed inset-0 z-50 pointer-events-auto">x</div>', 'div', null],
    ['<p class="interaction-zone">x</p>', 'p', null],
    ['<span class="  absolute\ttop-0 lucide-star ">x</span>', 'span', 'lucide-star'],
    ['<pre><code class="language-ts">let a</code></pre>', 'code', 'language-ts'],
    ['<pre><code class="language-c++ hljs">let a</code></pre>', 'code', null],
    ['<pre><code class="language-objective-c fixed">x</code></pre>', 'code', 'language-objective-c'],
    ['<svg class="lucide lucide-circle-check lucide-check-circle-2"><path d="M1 1"></path></svg>', 'svg', 'lucide lucide-circle-check lucide-check-circle-2'],
    ['<svg class="lucide h-screen w-screen"><path d="M1 1"></path></svg>', 'svg', 'lucide'],
    ['<img src="https://example.com/p.png" class="fixed inset-0">', 'img', null],
  ])('keeps only the editors classes: %s', (input, selector, classes) => {
    const template = document.createElement('template');
    template.innerHTML = sanitizeNoteHtml(input);
    const element = template.content.querySelector(selector);
    expect(element).not.toBeNull();
    expect(element!.getAttribute('class')).toBe(classes);
  });

  it.each([
    '<img name="config" src="https://example.com/p.png">',
    '<form name="config"><input name="x" type="checkbox"></form>',
    '<span name="Rocket" data-icon-name="Rocket"></span>',
    '<a name="location" href="https://example.com">x</a>',
    '<img id="config" src="https://example.com/p.png">',
  ])('leaves no name and no id: %s', (input) => {
    const template = document.createElement('template');
    template.innerHTML = sanitizeNoteHtml(input);
    expect(template.content.querySelector('[name], [id]')).toBeNull();
  });

  it('shows a placeholder for a picture saved with the address of a page that is gone', () => {
    const template = document.createElement('template');
    template.innerHTML = sanitizeNoteHtml(
      '<p>before</p><img src="blob:pivra-app://localhost/1b4e28ba-2fa1-11d2-883f-0016d3cca427" alt="mine"><img src="data:image/png;base64,AAAA">',
    );
    const [lost, kept] = template.content.querySelectorAll('img');
    expect(lost.getAttribute('src')).toBe(LOST_PICTURE_SRC);
    expect(lost.getAttribute('alt')).toBe(LOST_PICTURE_TEXT);
    expect(lost.getAttribute('title')).toBe(LOST_PICTURE_TEXT);
    expect(kept.getAttribute('src')).toBe('data:image/png;base64,AAAA');
    expect(template.content.querySelector('p')?.textContent).toBe('before');
  });

  it('answers the empty text for nothing', () => {
    expect(sanitizeNoteHtml(null)).toBe('');
    expect(sanitizeNoteHtml(undefined)).toBe('');
    expect(sanitizeNoteHtml('')).toBe('');
  });
});

describe('escapeHtml', () => {
  it('makes every markup character text, in elements and attributes', () => {
    expect(escapeHtml(`R&D <draft> "a" 'b'`)).toBe('R&amp;D &lt;draft&gt; &quot;a&quot; &#39;b&#39;');
    const div = document.createElement('div');
    div.innerHTML = `<p title="${escapeHtml('"><img src=x onerror=alert(1)>')}">${escapeHtml('<b>x</b> &amp;')}</p>`;
    expect(div.querySelector('img')).toBeNull();
    expect(div.textContent).toBe('<b>x</b> &amp;');
    expect(escapeHtml(null)).toBe('');
  });
});

describe('noteHtmlToText', () => {
  it.each([
    { html: '<p>Tom &amp; Jerry</p>', text: 'Tom & Jerry' },
    { html: '<p>R&amp;D &lt;draft&gt;</p>', text: 'R&D <draft>' },
    { html: '<p>one</p><p>two</p>', text: 'one\ntwo' },
    { html: '<p>line<br>break</p>', text: 'line\nbreak' },
    { html: '<ul><li><p>a</p></li><li><p>b</p></li></ul>', text: 'a\nb' },
    { html: '<p><strong>bold</strong> and <em>it</em></p>', text: 'bold and it' },
    { html: '<p>&nbsp;</p>', text: '' },
    { html: 'plain text', text: 'plain text' },
    { html: '<img src=x onerror="window.__ran = true"><p>x</p>', text: 'x' },
    { html: '', text: '' },
  ])('$html gives $text', ({ html, text }) => {
    expect(noteHtmlToText(html)).toBe(text.replace('\u00a0', ''));
    expect((window as { __ran?: boolean }).__ran).toBeUndefined();
  });
});

describe('markdownToNoteHtml', () => {
  it('turns Markdown into note formatting, keeping single line breaks', () => {
    const html = markdownToNoteHtml('## Plan\n\n**Bold** and *it*\nnext line\n\n- a\n- b\n\n[site](https://example.com)');
    expect(html).toContain('<h2>Plan</h2>');
    expect(html).toContain('<strong>Bold</strong> and <em>it</em><br>');
    expect(html).toContain('<ul>');
    expect(html).toContain('<a href="https://example.com">site</a>');
  });

  it('shows typed tags as text and drops unsafe links', () => {
    const html = markdownToNoteHtml('Use <script>alert(1)</script> and <b>tags</b>\n\n[x](javascript:alert(1)) ![p](javascript:alert(1))');
    expect(dangers(html)).toEqual([]);
    expect(noteHtmlToText(html)).toContain('<script>alert(1)</script>');
    expect(noteHtmlToText(html)).toContain('<b>tags</b>');
    expect(html).not.toContain('<b>');
  });

  it('answers the empty text for nothing', () => {
    expect(markdownToNoteHtml(null)).toBe('');
  });
});
