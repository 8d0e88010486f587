import { Maximize, RefreshCw, ZoomIn, ZoomOut } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import ForceGraph2D, { type ForceGraphMethods, type LinkObject, type NodeObject } from 'react-force-graph-2d';
import { paintNode } from './graphPainter';
import type { BrainGraphData, GraphNode } from './topicModel';

export const GRAPH_AREA_HEIGHT = 540;
const MIN_HEIGHT = 520;
const DEFAULT_WIDTH = 800;

type DrawnNode = NodeObject<GraphNode>;

export interface BrainGraphProps {
  data: BrainGraphData;
  highlight: string;
  setEditingNoteId: (id: string | null) => void;
  onRefreshConnections?: () => void;
}

/** The connected notes as a force-directed graph, with zoom, fit and the card of the node pointed at. */
export default function BrainGraph({ data, highlight, setEditingNoteId, onRefreshConnections }: BrainGraphProps) {
  const graph = useRef<ForceGraphMethods<DrawnNode, LinkObject<GraphNode>> | undefined>(undefined);
  const box = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: DEFAULT_WIDTH, height: MIN_HEIGHT });
  const [hovered, setHovered] = useState<DrawnNode | null>(null);

  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const measure = () =>
      setSize({ width: element.clientWidth || DEFAULT_WIDTH, height: Math.max(element.clientHeight || MIN_HEIGHT, MIN_HEIGHT) });
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const zoomBy = (factor: number) => {
    const view = graph.current;
    if (view) view.zoom(view.zoom() * factor, 300);
  };
  const hoveredId = hovered ? String(hovered.id) : null;
  const button = 'rounded-lg border border-pv-border p-1.5 text-pv-muted hover:text-pv-text';

  return (
    <div className="relative" style={{ height: GRAPH_AREA_HEIGHT }}>
      <div className="absolute right-3 top-3 z-10 flex gap-1">
        <button type="button" title="Zoom In" aria-label="Zoom In" className={button} onClick={() => zoomBy(1.3)}>
          <ZoomIn size={14} />
        </button>
        <button type="button" title="Zoom Out" aria-label="Zoom Out" className={button} onClick={() => zoomBy(1 / 1.3)}>
          <ZoomOut size={14} />
        </button>
        <button type="button" title="Fit View" aria-label="Fit View" className={button} onClick={() => graph.current?.zoomToFit(400, 60)}>
          <Maximize size={14} />
        </button>
        {onRefreshConnections && (
          <button type="button" title="Refresh Connections" aria-label="Refresh Connections" className={button} onClick={onRefreshConnections}>
            <RefreshCw size={14} />
          </button>
        )}
      </div>
      <div ref={box} className="h-full w-full overflow-hidden rounded-2xl border border-pv-border">
        <ForceGraph2D<GraphNode>
          ref={graph}
          graphData={data}
          width={size.width}
          height={size.height}
          nodeRelSize={4}
          backgroundColor="rgba(0,0,0,0)"
          linkColor={() => 'rgba(156, 163, 175, 0.25)'}
          linkWidth={1.2}
          d3AlphaDecay={0.02}
          d3VelocityDecay={0.3}
          nodeCanvasObject={(node, ctx, scale) => paintNode(node, ctx, scale, highlight, hoveredId)}
          onNodeHover={(node) => setHovered(node ?? null)}
          onNodeClick={(node) => setEditingNoteId(String(node.id))}
        />
      </div>
      {hovered && (
        <div data-testid="graph-node-card" className="pointer-events-none absolute bottom-3 left-3 z-10 w-64 rounded-xl border border-pv-border bg-pv-panel p-3 text-sm shadow-xl">
          <div className="truncate font-semibold text-pv-text">{hovered.name}</div>
          <div className="text-xs text-pv-muted">{`${hovered.degree} connection${hovered.degree === 1 ? '' : 's'}`}</div>
          <p className="mt-1 line-clamp-2 text-xs text-pv-muted">{hovered.snippet}</p>
          <div className="mt-2 text-xs text-pv-accent">Click node to open note</div>
        </div>
      )}
    </div>
  );
}
