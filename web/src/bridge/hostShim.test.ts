import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

// The page's end of the host's channel (src/shell/host_shim.js), run against a stand-in of the
// host's router that keeps long messages and answers in parts as the router does. Small parts
// here, so that texts of a few dozen characters cross in many of them.
const PART = 16;
const SEND_PART = PART / 4;
const shimText = readFileSync(resolve(__dirname, '../../../src/shell/host_shim.js'), 'utf8')
  .replace('__PIVRA_TOKEN__', '"tok"')
  .replace('__PIVRA_LABEL__', '"main"')
  .replace('__PIVRA_MESSAGE_PART__', String(PART));

interface ShimHost {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  fs: {
    readTextFile(path: string): Promise<string>;
    writeTextFile(path: string, text: string | readonly string[]): Promise<void>;
  };
}

const isHigh = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLow = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** The shim over a stand-in host whose files are `files`; answers come a turn later, as the host's do. */
function shimOver(files: Map<string, string>, options: { refusePart?: number } = {}) {
  const seen = { parts: [] as string[], mostSendsAhead: 0, mostTakesAhead: 0, calls: [] as unknown[] };
  let sendsAhead = 0;
  let takesAhead = 0;
  let incoming = '';
  const kept = new Map<number, string[]>();
  let nextKept = 1;

  const call = (message: string): string => {
    const line = message.indexOf('\n');
    const head = JSON.parse(line < 0 ? message : message.slice(0, line)) as {
      cmd: string;
      args: Record<string, unknown>;
      body?: string;
    };
    if (head.body) head.args[head.body] = message.slice(line + 1);
    seen.calls.push(head);
    if (head.cmd === 'plugin:fs|write_text_file') {
      files.set(head.args.path as string, head.args.data as string);
      return '{"ok":null}';
    }
    const text = files.get(head.args.path as string) ?? '';
    if (text.length <= PART) return JSON.stringify({ ok: text });
    const parts: string[] = [];
    for (let at = 0; at < text.length; at += PART) parts.push(text.slice(at, at + PART));
    kept.set(nextKept, parts);
    return JSON.stringify({ parts: { id: nextKept++, count: parts.length, text: true } });
  };

  const answer = (message: string): string => {
    const take = /^\{"token":"tok","take":"(\d+)\/(\d+)"\}$/.exec(message);
    if (take) return kept.get(Number(take[1]))?.[Number(take[2])] ?? '';
    const part = /^\{"token":"tok","part":"\d+\/(\d+)\/(\d+)"\}/.exec(message);
    if (!part) return call(message);
    const [index, count] = [Number(part[1]), Number(part[2])];
    const slice = message.slice(part[0].length);
    seen.parts.push(slice);
    if (index === options.refusePart) return '{"err":"refused: the message is too large"}';
    incoming = index === 0 ? slice : incoming + slice;
    return index + 1 < count ? '{"ok":null}' : call(incoming);
  };

  const postMessage = (message: string) => {
    const isTake = message.includes('"take":');
    const isPart = message.includes('"part":');
    if (isTake) seen.mostTakesAhead = Math.max(seen.mostTakesAhead, ++takesAhead);
    if (isPart) seen.mostSendsAhead = Math.max(seen.mostSendsAhead, ++sendsAhead);
    const reply = answer(message);
    return new Promise<string>((done) =>
      setTimeout(() => {
        if (isTake) takesAhead--;
        if (isPart) sendsAhead--;
        done(reply);
      }, 0),
    );
  };
  const window = { webkit: { messageHandlers: { pivra: { postMessage } } } } as Record<string, unknown>;
  new Function('window', 'document', shimText)(window, { addEventListener() {} });
  return { host: window.__PIVRA_HOST__ as ShimHost, seen };
}

describe("the host's channel, on the page", () => {
  const pair = '😀';
  const long = (unit: string, count: number) => unit.repeat(count);
  const cases: Array<[string, string | string[]]> = [
    ['a short text', 'abc'],
    ['an empty text', ''],
    ['a long text of ASCII', long('abcdefg', 9)],
    ['pairs across every possible part end', long(`a${pair}`, 20)],
    ['quotes, backslashes and line breaks', long('"\\\n', 15)],
    ['texts to be joined', ['[', '{"a":1}', ',', '{"b":"é"}', ']']],
    ['many tiny and empty texts', Array.from({ length: 40 }, (_, i) => (i % 3 === 0 ? '' : String(i)))],
    ['one text longer than many parts among short ones', ['x', long('0123456789', 5), 'y']],
    // A pair split between two texts (the caller's own cut) must not become two halves in parts.
    ...Array.from({ length: SEND_PART + 2 }, (_, n): [string, string[]] => [
      `a pair split between two texts after ${n} characters`,
      ['a'.repeat(n) + pair[0], pair[1] + 'b', long(`c${pair}`, 4)],
    ]),
  ];

  it.each(cases)('%s crosses whole and every part is well formed', async (_what, text) => {
    const files = new Map<string, string>();
    const { host, seen } = shimOver(files);
    await host.fs.writeTextFile('notes.json', text);
    const joined = typeof text === 'string' ? text : text.join('');
    expect(files.get('notes.json')).toBe(joined);
    for (const part of seen.parts) {
      expect(part.length).toBeLessThanOrEqual(SEND_PART);
      expect(isHigh(part.charCodeAt(part.length - 1))).toBe(false);
      expect(isLow(part.charCodeAt(0))).toBe(false);
    }
    expect(seen.mostSendsAhead).toBeLessThanOrEqual(2);
    // And back: a long answer is a text taken in parts, a few asked for ahead.
    expect(await host.fs.readTextFile('notes.json')).toBe(joined);
    expect(seen.mostTakesAhead).toBeLessThanOrEqual(3);
  });

  it('a part the host refuses ends the call with the host\'s reason; other arguments still cross as JSON', async () => {
    const files = new Map<string, string>();
    const refused = shimOver(files, { refusePart: 3 });
    await expect(refused.host.fs.writeTextFile('notes.json', long('abcdef', 20))).rejects.toBe(
      'refused: the message is too large',
    );
    expect(files.has('notes.json')).toBe(false);

    const { host, seen } = shimOver(files);
    await host.invoke('plugin:fs|write_text_file', { path: 'other.json', data: long('xyz', 30) });
    expect(files.get('other.json')).toBe(long('xyz', 30));
    expect(seen.calls).toEqual([{ token: 'tok', cmd: 'plugin:fs|write_text_file', args: { path: 'other.json', data: long('xyz', 30) } }]);
  });

  it('a text that is not one is refused before anything is sent', async () => {
    const { host, seen } = shimOver(new Map());
    await expect(host.fs.writeTextFile('notes.json', ['a', 1 as unknown as string])).rejects.toThrow(TypeError);
    expect(seen.parts).toEqual([]);
  });
});
