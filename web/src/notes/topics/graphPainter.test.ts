import { expect, it } from 'vitest';
import { paintNode } from './graphPainter';

/** A drawing surface that writes down what was drawn. */
function recorder() {
  const drawn: string[] = [];
  let fill = '';
  const ctx = {
    set fillStyle(value: string) {
      fill = value;
    },
    font: '',
    textAlign: '',
    textBaseline: '',
    beginPath() {},
    arc(_x: number, _y: number, radius: number) {
      drawn.push(`arc ${radius}`);
    },
    fill() {
      drawn.push(`fill ${fill}`);
    },
    measureText: (text: string) => ({ width: text.length * 5 }),
    fillRect(_x: number, _y: number, width: number, height: number) {
      drawn.push(`box ${width}x${height} ${fill}`);
    },
    fillText(text: string) {
      drawn.push(`text ${text} ${fill}`);
    },
  };
  return { ctx: ctx as unknown as CanvasRenderingContext2D, drawn, font: () => ctx.font };
}

const NODE = { id: 'n', name: 'Plan', snippet: 'the launch', val: 5, degree: 1, color: '#6366f1', x: 0, y: 0 };

it.each([
  ['a quiet node at rest: its circle only', NODE, 1, '', null, ['arc 5', 'fill #6366f1']],
  ['pointed at: halo, larger, label', NODE, 1, '', 'n', ['arc 11', 'fill rgba(99, 102, 241, 0.4)', 'arc 7', 'fill #6366f1', 'box 26x14 rgba(15, 23, 42, 0.85)', 'text Plan #ffffff']],
  ['highlighted by its snippet: yellow', NODE, 2, 'LAUNCH', null, ['arc 10.5', 'fill rgba(234, 179, 8, 0.4)', 'arc 6.5', 'fill #eab308', 'box 23x7 rgba(15, 23, 42, 0.85)', 'text Plan #fde047']],
  ['a blank highlight finds nothing; zoomed in, the label shows', NODE, 1.5, '  ', null, ['arc 5', 'fill #6366f1', 'box 24x9.333333333333334 rgba(15, 23, 42, 0.85)', 'text Plan #ffffff']],
  ['without size or colour, with many links', { id: 'm', name: '', degree: 2 }, 1, '', null, ['arc 4', 'fill #3b82f6', 'box 26x14 rgba(15, 23, 42, 0.85)', 'text Note #ffffff']],
])('%s', (_, node, scale, highlight, hovered, expected) => {
  const { ctx, drawn } = recorder();
  paintNode(node, ctx, scale, highlight, hovered);
  expect(drawn).toEqual(expected);
});

it('the label font shrinks with the zoom, down to 3.5 px', () => {
  const { ctx, font } = recorder();
  paintNode(NODE, ctx, 2, '', 'n');
  expect(font()).toBe('600 5px sans-serif');
  paintNode(NODE, ctx, 10, '', 'n');
  expect(font()).toBe('600 3.5px sans-serif');
});
