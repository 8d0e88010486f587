import type { GraphNode } from './topicModel';

/** Whether the highlight text finds a node, by its name or its snippet. */
export function isHighlighted(node: Pick<GraphNode, 'name' | 'snippet'>, highlight: string): boolean {
  if (!highlight.trim()) return false;
  const needle = highlight.toLowerCase();
  return (node.name ?? '').toLowerCase().includes(needle) || (node.snippet ?? '').toLowerCase().includes(needle);
}

/** Draws one node: its halo when highlighted or pointed at, the circle, and its label where it helps. */
export function paintNode(
  node: Partial<GraphNode> & { x?: number; y?: number },
  ctx: CanvasRenderingContext2D,
  scale: number,
  highlight: string,
  hoveredId: string | null,
): void {
  const x = node.x ?? 0;
  const y = node.y ?? 0;
  const highlighted = isHighlighted({ name: node.name ?? '', snippet: node.snippet ?? '' }, highlight);
  const hovered = hoveredId !== null && node.id === hoveredId;
  const radius = (node.val ?? 4) * (hovered ? 1.4 : highlighted ? 1.3 : 1);
  if (highlighted || hovered) {
    ctx.beginPath();
    ctx.arc(x, y, radius + 4, 0, 2 * Math.PI);
    ctx.fillStyle = highlighted ? 'rgba(234, 179, 8, 0.4)' : 'rgba(99, 102, 241, 0.4)';
    ctx.fill();
  }
  ctx.beginPath();
  ctx.arc(x, y, radius, 0, 2 * Math.PI);
  ctx.fillStyle = highlighted ? '#eab308' : (node.color ?? '#3b82f6');
  ctx.fill();
  if (!(scale > 1.3 || highlighted || hovered || (node.degree ?? 0) > 1)) return;
  const label = node.name || 'Note';
  const fontSize = Math.max(10 / scale, 3.5);
  ctx.font = `600 ${fontSize}px sans-serif`;
  const boxWidth = ctx.measureText(label).width + 6 / scale;
  const boxHeight = fontSize + 4 / scale;
  const centreY = y - radius - 3 / scale;
  ctx.fillStyle = 'rgba(15, 23, 42, 0.85)';
  ctx.fillRect(x - boxWidth / 2, centreY - boxHeight / 2, boxWidth, boxHeight);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillStyle = highlighted ? '#fde047' : '#ffffff';
  ctx.fillText(label, x, centreY);
}
