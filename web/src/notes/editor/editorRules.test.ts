import { describe, expect, it } from 'vitest';
import { SLASH_COMMANDS } from './slashCommand';
import {
  droppedFileKind,
  droppedPictureAddress,
  extractedTextHtml,
  filterSlashCommands,
  normalizeLinkAddress,
  separatedFromBefore,
} from './editorRules';

describe('link addresses', () => {
  it.each([
    ['example.com', 'https://example.com'],
    ['  example.com/a?b=1  ', 'https://example.com/a?b=1'],
    ['http://example.com', 'http://example.com'],
    ['https://example.com', 'https://example.com'],
    ['mailto:me@example.com', 'mailto:me@example.com'],
    ['tel:+4930123', 'tel:+4930123'],
    ['javascript:alert(1)', 'https://javascript:alert(1)'],
  ])('%s becomes %s', (typed, stored) => {
    expect(normalizeLinkAddress(typed)).toBe(stored);
  });
});

describe('slash commands', () => {
  it.each([
    ['head', ['Heading 1', 'Heading 2']],
    ['HEAD', ['Heading 1', 'Heading 2']],
    ['x', []],
    ['', SLASH_COMMANDS.map((c) => c.title)],
    ['to', ['To-Do List']],
  ])('"/%s" lists %j', (query, titles) => {
    expect(filterSlashCommands(SLASH_COMMANDS, query).map((c) => c.title)).toEqual(titles);
  });
});

describe('dropped pictures', () => {
  it.each([
    [{ html: '<div><img src="https://a.test/x"><img src="https://a.test/y"></div>' }, 'https://a.test/x'],
    [{ uriList: '# comment\nhttps://a.test/p.PNG\nhttps://a.test/q.png' }, 'https://a.test/p.PNG'],
    [{ uriList: 'data:image/png;base64,AAAA' }, 'data:image/png;base64,AAAA'],
    [{ uriList: 'https://a.test/page.html' }, null],
    [{ text: '  https://cdn.test/images/cat  ' }, 'https://cdn.test/images/cat'],
    [{ text: 'https://a.test/photo.webp' }, 'https://a.test/photo.webp'],
    [{ text: 'https://a.test/readme' }, null],
    [{ text: 'see images here' }, null],
    [{ html: '<p>no picture</p>', text: 'https://a.test/img/1' }, 'https://a.test/img/1'],
  ])('%j gives %s', (data, address) => {
    expect(droppedPictureAddress(data)).toBe(address);
  });

  it.each([
    [{ type: 'image/jpeg', name: 'a.jpg' }, 'image'],
    [{ type: '', name: 'notes.md' }, 'text'],
    [{ type: 'text/html', name: 'page.html' }, 'text'],
    [{ type: 'application/json', name: 'data.json' }, 'text'],
    [{ type: 'application/pdf', name: 'paper.pdf' }, null],
  ])('the file %j is taken as %s', (file, kind) => {
    expect(droppedFileKind(file)).toBe(kind);
  });
});

it('text read from a picture goes in as characters, a line break per line', () => {
  expect(extractedTextHtml('<b>a & b</b>\nnext')).toBe(
    '<p><strong>Extracted Text from Image:</strong></p><blockquote><p>&lt;b&gt;a &amp; b&lt;/b&gt;<br>next</p></blockquote>',
  );
});

describe('separatedFromBefore', () => {
  it.each([
    ['', 'Hello', 'Hello'],
    ['tickets', 'Stand-in', ' Stand-in'],
    ['end.', 'Next', ' Next'],
    ['ends with a space ', 'Next', 'Next'],
    ['ends with a tab\t', 'Next', 'Next'],
    ['word', ' already spaced', ' already spaced'],
    ['\ufffc', 'after an icon', ' after an icon'],
  ])('%j then %j gives %j', (before, text, expected) => {
    expect(separatedFromBefore(before, text)).toBe(expected);
  });
});
