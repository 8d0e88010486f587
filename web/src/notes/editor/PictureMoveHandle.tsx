// The handle that moves a picture: the framework does not drag pictures, so a press on the handle
// follows the mouse, marks where the picture would go, and moves it there on release.

import type { Editor } from '@tiptap/core';
import { GripVertical } from 'lucide-react';
import { useEffect, useRef, useState, type RefObject } from 'react';

const LINE_WIDTH_PX = 48;

/** A point held 1 pixel inside the editor's rectangle, so a pointer outside still finds a place. */
export function clampIntoRect(x: number, y: number, rect: { left: number; top: number; right: number; bottom: number }) {
  return {
    x: Math.min(Math.max(x, rect.left + 1), rect.right - 1),
    y: Math.min(Math.max(y, rect.top + 1), rect.bottom - 1),
  };
}

/** Moves the picture at `from` to `target`: deleted at its place, inserted where the target lands after that. */
export function movePicture(editor: Editor, from: number, target: number): boolean {
  const node = editor.state.doc.nodeAt(from);
  if (!node || node.type.name !== 'image') return false;
  if (target >= from && target <= from + node.nodeSize) return false;
  const tr = editor.state.tr.delete(from, from + node.nodeSize);
  tr.insert(tr.mapping.map(target), node);
  editor.view.dispatch(tr);
  return true;
}

interface Hovered {
  pos: number;
  left: number;
  top: number;
}

export function PictureMoveHandle({ editor, wrapper }: { editor: Editor; wrapper: RefObject<HTMLDivElement | null> }) {
  const [hovered, setHovered] = useState<Hovered | null>(null);
  const [line, setLine] = useState<{ top: number; left: number } | null>(null);
  const moving = useRef(false);

  useEffect(() => {
    const onOver = (event: MouseEvent) => {
      if (moving.current || editor.isDestroyed) return;
      const img = event.target instanceof HTMLImageElement ? event.target : null;
      const box = wrapper.current?.getBoundingClientRect();
      if (!img || !box) return;
      try {
        const pos = editor.view.posAtDOM(img, 0);
        const rect = img.getBoundingClientRect();
        setHovered({ pos, left: rect.left - box.left, top: rect.top - box.top });
      } catch {
        setHovered(null);
      }
    };
    const onLeave = (event: MouseEvent) => {
      if (!moving.current && !(event.relatedTarget instanceof Element && event.relatedTarget.closest('[data-picture-handle]')))
        setHovered(null);
    };
    // The editor handed in can be without a view for a while: its hook destroys it when the
    // tree's effects are torn down and hands a new one on a later render, and an editor taken off
    // the page has none until it is mounted again. Reading a missing view throws, and an error
    // here would take the whole page down, so its element is asked for only while there is one.
    let watched: HTMLElement | null = null;
    const detach = () => {
      watched?.removeEventListener('mouseover', onOver);
      watched?.removeEventListener('mouseleave', onLeave);
      watched = null;
    };
    const attach = () => {
      detach();
      if (editor.isDestroyed) return;
      watched = editor.view.dom;
      watched.addEventListener('mouseover', onOver);
      watched.addEventListener('mouseleave', onLeave);
    };
    attach();
    editor.on('mount', attach);
    return () => {
      editor.off('mount', attach);
      detach();
    };
  }, [editor, wrapper]);

  const start = (event: React.MouseEvent) => {
    if (!hovered || editor.isDestroyed) return;
    event.preventDefault();
    event.stopPropagation();
    moving.current = true;
    const from = hovered.pos;
    let target = editor.state.doc.content.size;
    let frame = 0;
    // A picture is a block: it goes before or after the top-level block under the pointer,
    // whichever half of that block the pointer is in.
    const targetAt = (x: number, y: number) => {
      const point = clampIntoRect(x, y, editor.view.dom.getBoundingClientRect());
      const pos = editor.view.posAtCoords({ left: point.x, top: point.y })?.pos;
      if (pos === undefined) return editor.state.doc.content.size;
      const $pos = editor.state.doc.resolve(pos);
      if ($pos.depth === 0) return pos;
      const block = editor.view.nodeDOM($pos.before(1));
      if (!(block instanceof HTMLElement)) return pos;
      const rect = block.getBoundingClientRect();
      return point.y < rect.top + rect.height / 2 ? $pos.before(1) : $pos.after(1);
    };
    const onMove = (move: MouseEvent) => {
      target = targetAt(move.clientX, move.clientY);
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        const box = wrapper.current?.getBoundingClientRect();
        const editorBox = editor.view.dom.getBoundingClientRect();
        if (!box) return;
        try {
          const at = editor.view.coordsAtPos(target);
          setLine({ top: at.top - box.top, left: editorBox.left - box.left + editorBox.width / 2 - LINE_WIDTH_PX / 2 });
        } catch {
          // the line keeps its place
        }
      });
    };
    const onUp = () => {
      window.removeEventListener('mousemove', onMove, true);
      window.removeEventListener('mouseup', onUp, true);
      cancelAnimationFrame(frame);
      moving.current = false;
      setLine(null);
      setHovered(null);
      try {
        movePicture(editor, from, target);
      } catch (error) {
        console.error('Failed to move image', error);
      }
    };
    window.addEventListener('mousemove', onMove, true);
    window.addEventListener('mouseup', onUp, true);
  };

  return (
    <>
      {hovered && (
        <button
          type="button"
          data-picture-handle=""
          title="Drag to move"
          aria-label="Drag to move"
          className="interaction-zone absolute z-10 cursor-grab rounded bg-white/90 p-0.5 shadow"
          style={{ left: hovered.left + 4, top: hovered.top + 4 }}
          onMouseDown={start}
        >
          <GripVertical size={14} />
        </button>
      )}
      {line && (
        <div
          className="pointer-events-none absolute bg-pv-accent"
          style={{ top: line.top, left: line.left, width: LINE_WIDTH_PX, height: 2 }}
        />
      )}
    </>
  );
}
