// An AI answer of 20 KB of Markdown made into the safe HTML a note stores, measured inside a page.
import { markdownToNoteHtml, sanitizeNoteHtml } from '../../web/src/foundation/html';
import { markdownRenderer } from '../../web/src/testing/markdownRender';

const ANSWER_BYTES = 20 * 1024;

/** A typical answer: headings, lists, code, links, emphasis and a table, repeated to 20 KB. */
export function makeAnswer(): string {
  const block = [
    '## Key points of the page',
    '',
    'The **release notes** describe three changes and one _known issue_; see [the tracker](https://example.com/issues/42).',
    '',
    '- Faster start: the cache is read once',
    '- A new `--quiet` switch for scripts',
    '  1. nested step one',
    '  2. nested step two',
    '',
    '```ts',
    'export function add(a: number, b: number): number {',
    '  return a + b;',
    '}',
    '```',
    '',
    '| Change | Effect |',
    '| --- | --- |',
    '| cache | start 40% faster |',
    '| switch | less output |',
    '',
    '> A quoted line with <b>typed tags</b> that stay text.',
    '',
  ].join('\n');
  let answer = '';
  while (answer.length < ANSWER_BYTES) answer += block;
  return answer.slice(0, ANSWER_BYTES);
}

function spread(times: number[]): { median: number; p95: number } {
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], p95: times[Math.floor(times.length * 0.95)] };
}

export function runMarkdownBench(rounds = 200) {
  const answer = makeAnswer();
  // The first call builds the renderer and warms the sanitizer; a note made later pays neither.
  let html = markdownToNoteHtml(answer);
  for (let i = 0; i < 10; i++) html = markdownToNoteHtml(answer);
  const times: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    html = markdownToNoteHtml(answer);
    times.push(performance.now() - start);
  }
  // The two shares: rendering the Markdown, and sanitising what the renderer gave (not the
  // finished HTML, which is already clean and takes the sanitizer far less).
  const renderer = markdownRenderer();
  const rendered = renderer.render(answer);
  const rendering: number[] = [];
  const sanitizing: number[] = [];
  for (let i = 0; i < rounds; i++) {
    let start = performance.now();
    renderer.render(answer);
    rendering.push(performance.now() - start);
    start = performance.now();
    sanitizeNoteHtml(rendered);
    sanitizing.push(performance.now() - start);
  }
  const whole = spread(times);
  const sanitize = spread(sanitizing);
  const render = spread(rendering);
  return {
    rounds,
    medianMs: whole.median,
    p95Ms: whole.p95,
    renderMedianMs: render.median,
    sanitizeMedianMs: sanitize.median,
    htmlBytes: html.length,
  };
}
