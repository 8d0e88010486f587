import { expect, it } from 'vitest';
import { SegmentCommitBuffer } from './SegmentCommitBuffer';

it('joins texts in cut order whatever order they commit in, skipping empty ones', () => {
  const buffer = new SegmentCommitBuffer();
  expect(buffer.commit(2, ' three ')).toBe('');
  expect(buffer.commit(1, '   ')).toBe('');
  expect(buffer.commit(0, 'one')).toBe('one three');
  expect(buffer.commit(3, 'four')).toBe('one three four');
  expect(buffer.text()).toBe('one three four');

  buffer.reset();
  expect(buffer.text()).toBe('');
  expect(buffer.commit(1, 'b')).toBe('');
  expect(buffer.commit(0, 'a')).toBe('a b');
});
