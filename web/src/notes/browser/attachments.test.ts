import { describe, expect, it, vi } from 'vitest';
import {
  attachmentsFromFiles,
  formatAttachmentSize,
  reducedSize,
  skipNotice,
  snippetAttachment,
  type FileReaders,
} from './attachments';
import { entranceDelay } from './cardModel';

const KB = 1024;

/** A file of `size` bytes whose readers report what was asked of them. */
function fakeFile(name: string, type: string, size: number): File {
  const file = new File([''], name, { type });
  Object.defineProperty(file, 'size', { value: size });
  return file;
}

function fakeReaders(textSizes: Record<string, number> = {}, pictures: Record<string, [number, number]> = {}) {
  const read: string[] = [];
  const readers: FileReaders = {
    readDataUrl: vi.fn(async (file: File) => {
      read.push(file.name);
      return `data:${file.type};base64,${'A'.repeat(10)}#${file.name}`;
    }),
    readText: vi.fn(async (file: File) => {
      read.push(file.name);
      return 'é'.repeat((textSizes[file.name] ?? 10) / 2);
    }),
    // Stands in for drawing: the size the picture would be drawn at, as the data.
    reducePicture: vi.fn(async (dataUrl: string) => {
      const [width, height] = pictures[dataUrl.split('#')[1]] ?? [10, 10];
      const size = reducedSize(width, height);
      return `data:image/jpeg;base64,${size.width}x${size.height}`;
    }),
  };
  return { readers, read };
}

describe('attachments from files', () => {
  it('reduces pictures, keeps what fits, skips what does not and names it; binaries over the cap are never read', async () => {
    const { readers, read } = fakeReaders({ 'big.txt': 700 * KB, 'small.md': 2 * KB }, { 'wide.png': [3000, 1000] });
    const files = [
      fakeFile('wide.png', 'image/png', 2_000 * KB),
      fakeFile('big.pdf', 'application/pdf', 600 * KB),
      fakeFile('fits.pdf', 'application/pdf', 400 * KB),
      fakeFile('big.txt', 'text/plain', 700 * KB),
      fakeFile('small.md', '', 2 * KB),
      fakeFile('blob', '', 10),
    ];
    const { added, skipped } = await attachmentsFromFiles(files, readers);

    expect(skipped).toEqual(['big.pdf', 'big.txt']);
    expect(read).not.toContain('big.pdf');
    expect(read).toContain('big.txt');
    expect(added.map((a) => [a.name, a.type, a.isBinary])).toEqual([
      ['wide.png', 'image/png', true],
      ['fits.pdf', 'application/pdf', true],
      ['small.md', 'application/octet-stream', false],
      ['blob', 'application/octet-stream', true],
    ]);
    expect(added[0].data).toBe('data:image/jpeg;base64,800x267');
    expect(added[0].size).toBe(added[0].data.length);
    expect(added[1].size).toBe(400 * KB);
    // Text is counted in UTF-8 bytes.
    expect(added[2].size).toBe(2 * KB);
    expect(new Set(added.map((a) => a.id)).size).toBe(4);
    expect(skipNotice(skipped)).toBe('Skipped 2 file(s) exceeding the 500KB cloud-sync safety cap: big.pdf, big.txt');
  });

  it('leaves out a file that cannot be read, with a console line, and goes on', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { readers } = fakeReaders();
    vi.mocked(readers.readText).mockRejectedValueOnce(new Error('gone'));
    const { added, skipped } = await attachmentsFromFiles([fakeFile('a.txt', 'text/plain', 5), fakeFile('b.txt', 'text/plain', 5)], readers);
    expect(added.map((a) => a.name)).toEqual(['b.txt']);
    expect(skipped).toEqual([]);
    expect(error).toHaveBeenCalledWith('Error processing attachment file:', expect.any(Error));
  });

  it.each([
    [3000, 1000, 800, 267],
    [1000, 3000, 267, 800],
    [600, 400, 600, 400],
    [800, 800, 800, 800],
    [801, 3, 800, 3],
  ])('a %i × %i picture is drawn at %i × %i', (width, height, w, h) => {
    expect(reducedSize(width, height)).toEqual({ width: w, height: h });
  });
});

describe('snippets', () => {
  it('a dropped text is kept whatever its size, named after its first 24 characters', () => {
    const text = `  first line\r\n\nsecond line and more ${'x'.repeat(700 * KB)}`;
    const snippet = snippetAttachment(text)!;
    expect(snippet.name).toBe('Snippet - first line second line.txt');
    expect(snippet.data).toBe(text);
    expect(snippet.size).toBe(text.length);
    expect(snippet).toMatchObject({ type: 'text/plain', isBinary: false });
    expect(snippetAttachment(' \n\t ')).toBeNull();
  });
});

it.each([
  [0, '0 Bytes'],
  [500, '500 Bytes'],
  [1024, '1 KB'],
  [1536, '1.5 KB'],
  [500 * KB, '500 KB'],
  [1024 * KB * 2.25, '2.3 MB'],
])('%i bytes read as %s', (bytes, text) => {
  expect(formatAttachmentSize(bytes)).toBe(text);
});

it.each([
  [0, 0],
  [1, 0.03],
  [20, 0.6],
  [299, 0.6],
])('the card mounted %i-th in its batch waits %f s', (place, delay) => {
  expect(entranceDelay(place)).toBeCloseTo(delay);
});
