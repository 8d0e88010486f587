import { Ghost, Link, Plus, StickyNote } from 'lucide-react';

/** What the content area shows while the active space has no notes. */
export function EmptyWorkspace({ onNewNote, onClose }: { onNewNote?: () => void; onClose: () => void }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-6 px-8 text-center">
      <div className="flex size-24 items-center justify-center rounded-[2rem] bg-pv-accent/10 shadow-[0_0_60px_rgb(var(--pv-accent)/0.35)]">
        <StickyNote size={44} className="text-pv-accent" aria-hidden="true" />
      </div>
      <div className="max-w-md">
        <h2 className="text-2xl font-bold text-pv-text">Your workspace is empty</h2>
        <p className="mt-2 text-sm text-pv-muted">
          Create your first floating note. Bind it to a specific app, or keep it visible everywhere.
        </p>
      </div>
      {onNewNote && (
        <button
          type="button"
          onClick={() => {
            onNewNote();
            onClose();
          }}
          className="flex items-center gap-2 rounded-full bg-pv-accent px-6 py-3 text-sm font-semibold text-pv-on-accent shadow-lg hover:opacity-90"
        >
          <Plus size={16} aria-hidden="true" />
          Create First Note
        </button>
      )}
      <div className="grid max-w-xl grid-cols-2 gap-4 text-left">
        <div className="rounded-2xl border border-pv-border bg-pv-panel p-4">
          <Link size={18} className="mb-2 text-pv-accent" aria-hidden="true" />
          <h3 className="text-sm font-semibold text-pv-text">Context Binding</h3>
          <p className="mt-1 text-xs text-pv-muted">Notes automatically appear when you open specific apps or windows.</p>
        </div>
        <div className="rounded-2xl border border-pv-border bg-pv-panel p-4">
          <Ghost size={18} className="mb-2 text-pv-accent" aria-hidden="true" />
          <h3 className="text-sm font-semibold text-pv-text">Ghost Mode</h3>
          <p className="mt-1 text-xs text-pv-muted">Make notes click-through so they never interrupt your workflow.</p>
        </div>
      </div>
    </div>
  );
}
